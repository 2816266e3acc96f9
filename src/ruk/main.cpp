// The ruk executable: starts the desktop app, or runs one of its sub-commands.
#include <fmt/format.h>

#include <cstdio>
#include <span>
#include <string_view>
#include <vector>

#include "ruk/shell/desktop_plugins.hpp"
#include "ruk/shell/assets/frontend_assets.hpp"
#include "ruk/shell/cli/commands.hpp"
#include "ruk/shell/gtk/native_app.hpp"

namespace {

constexpr std::string_view kUsage =
    R"(Ruk: a private workspace for your files, conversations and AI agents.

Usage:
  ruk [app.quenor.ruk:LINK]             start the desktop app (or bring it forward), with a
                                        deep link if given
  ruk request METHOD PATH [-H 'name: value']... [--data-binary @FILE|-] [--data-dir DIR]
                                        send one request to the API (paths under /v1/) as the
                                        owner; the head goes to standard error as JSON, the body
                                        to standard output
  ruk settings [--base-url URL] [--data-dir DIR]
                                        show, or change, the model provider's base URL
  ruk key set|remove [--data-dir DIR]   store the provider key read from standard input, or
                                        remove it
  ruk provider test [--data-dir DIR]    check the stored key with the provider
  ruk --help                            show this text
  ruk --version                         show the version

Exit status of request: 0 when the answer ended, 1 on an error, 2 when the Local organisation
cannot start (or the arguments are wrong), 130 when interrupted.

The data directory is $XDG_DATA_HOME/app.quenor.ruk/local (else
~/.local/share/app.quenor.ruk/local); --data-dir DIR or RUK_DATA_DIR overrides it.
)";

using SubCommand = int (*)(std::span<const std::string_view>, const ruk::local::EnvLookup&,
                           const ruk::shell::cli::Streams&, std::string_view);

struct SubCommandEntry {
  std::string_view name;
  SubCommand run;
};

constexpr SubCommandEntry kSubCommands[] = {
    {"request", ruk::shell::cli::run_request_command},
    {"settings", ruk::shell::cli::run_settings_command},
    {"key", ruk::shell::cli::run_key_command},
    {"provider", ruk::shell::cli::run_provider_command},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && !ruk::shell::is_deep_link(argv[1])) {
    const std::string_view arg = argv[1];
    if (arg == "--version" || arg == "-V") {
      fmt::print("ruk {}\n", RUK_VERSION);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      fmt::print("{}", kUsage);
      return 0;
    }
    for (const auto& entry : kSubCommands) {
      if (entry.name != arg) continue;
      const std::vector<std::string_view> rest(argv + 2, argv + argc);
      return entry.run(rest, ruk::local::process_environment(), {}, kUsage);
    }
    fmt::print(stderr, "ruk: unknown argument '{}'\n\n{}", arg, kUsage);
    return 2;
  }
  ruk::shell::gtk::run_native_app(argc, argv, ruk::shell::assets::frontend_assets());
}
