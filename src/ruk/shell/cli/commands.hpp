// The `ruk` sub-commands: `request` sends one request through the same bridge the web view uses
// (the head as JSON on standard error, the body streamed to standard output; exit 0 on end, 1 on an
// error, 2 when the organisation cannot start, 130 when interrupted), and `settings`, `key` and
// `provider test` wrap the provider settings commands. Each runs on the calling thread and returns
// the process's exit code.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

#include "ruk/local/owner.hpp"

namespace ruk::shell::cli {

struct Streams {
  std::FILE* in = stdin;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
};

// Exit codes.
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kNotStarted = 2;
inline constexpr int kInterrupted = 130;

// `args` are the arguments after the sub-command's name. Usage errors print `usage` and send
// nothing.
[[nodiscard]] int run_request_command(std::span<const std::string_view> args, const local::EnvLookup& env,
                                      const Streams& streams, std::string_view usage);
[[nodiscard]] int run_settings_command(std::span<const std::string_view> args, const local::EnvLookup& env,
                                       const Streams& streams, std::string_view usage);
[[nodiscard]] int run_key_command(std::span<const std::string_view> args, const local::EnvLookup& env,
                                  const Streams& streams, std::string_view usage);
[[nodiscard]] int run_provider_command(std::span<const std::string_view> args, const local::EnvLookup& env,
                                       const Streams& streams, std::string_view usage);

}  // namespace ruk::shell::cli
