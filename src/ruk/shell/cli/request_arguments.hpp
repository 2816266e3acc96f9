// The arguments of `ruk request METHOD PATH [-H 'name: value']... [--data-binary @FILE|-]
// [--data-dir DIR]`. Pure; safe from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ruk/base/result.hpp"

namespace ruk::shell::cli {

struct StandardInput {
  friend bool operator==(const StandardInput&, const StandardInput&) = default;
};
using BodySource = std::variant<std::monostate, std::filesystem::path, StandardInput>;

struct RequestArguments {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  BodySource body;
  std::optional<std::filesystem::path> data_dir;
  friend bool operator==(const RequestArguments&, const RequestArguments&) = default;
};

// The arguments after "request"; an error says what is wrong (the caller prints the usage).
[[nodiscard]] Result<RequestArguments, std::string> parse_request_arguments(std::span<const std::string_view> args);

// Options shared by the other sub-commands: `--data-dir DIR` (or `--data-dir=DIR`) anywhere, and
// the rest in order.
struct CommonArguments {
  std::optional<std::filesystem::path> data_dir;
  std::vector<std::string_view> rest;
};
[[nodiscard]] Result<CommonArguments, std::string> parse_common_arguments(std::span<const std::string_view> args);

}  // namespace ruk::shell::cli
