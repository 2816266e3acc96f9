// The sandbox sizes and run environments an installation declares: what a sandbox of each size
// gets, and for each environment the rules that say how a file is run (the first rule whose
// case-insensitive file-name pattern matches wins; the command runs without a shell). Value types
// and pure functions; safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/result.hpp"

namespace ruk::sandbox {

struct SandboxSize {
  std::string name;
  std::string pool;
  // The resources of a sandbox of this size, in the sandbox service's order.
  std::array<std::uint32_t, 6> resources{};
  friend bool operator==(const SandboxSize&, const SandboxSize&) = default;
};

using SandboxSizes = std::map<std::string, SandboxSize, std::less<>>;

struct RunRule {
  std::string match;                 // a file-name pattern: "*" any run, "?" one character
  std::vector<std::string> command;  // "{file}" becomes the staged file, "{args}" the run's arguments
  friend bool operator==(const RunRule&, const RunRule&) = default;
};

struct RunEnvironment {
  std::string name;
  std::string description;
  std::vector<RunRule> rules;
  std::optional<std::string> image;     // none: the installation's shared image
  std::optional<std::string> provides;  // another declared environment this one stands for
  friend bool operator==(const RunEnvironment&, const RunEnvironment&) = default;
};

// 1 to 63 of a-z, 0-9 and "-", a letter first, not ending with "-".
[[nodiscard]] bool is_environment_name(std::string_view name);

// Checks the declared environments the way the installation's settings are checked; answers the
// first problem ("SANDBOX_ENVIRONMENTS declares python twice", ...).
[[nodiscard]] Result<void, std::string> validate_run_environments(const std::vector<RunEnvironment>& environments,
                                                                  const std::optional<std::string>& probe_environment,
                                                                  const std::optional<std::string>& session_environment);

// Whether the file name matches the pattern, ignoring ASCII case.
[[nodiscard]] bool file_pattern_matches(std::string_view pattern, std::string_view file_name);

// The rule that runs the file, if any.
[[nodiscard]] const RunRule* run_rule_for(const RunEnvironment& environment, std::string_view file_name);

// The rule's command with "{file}" replaced by the staged path and "{args}" by the arguments
// (zero or more items).
[[nodiscard]] std::vector<std::string> expand_run_command(const RunRule& rule, std::string_view staged_file,
                                                          const std::vector<std::string>& args);

}  // namespace ruk::sandbox
