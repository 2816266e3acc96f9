// The field checks of organisation sandbox environments, in the order creating runs them: each
// answers the normalised value or the 422 that names the field. Also the public host names and
// image references that leave the system. Pure functions; safe from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/sandbox/run_environments.hpp"
#include "ruk/core/sandbox/sandbox_error.hpp"

namespace ruk::sandbox {

// Docker Hub's registry, for references that name none.
inline constexpr std::string_view kDefaultRegistry = "docker.io";

inline constexpr std::size_t kMaxEnvironmentName = 40;
inline constexpr std::size_t kMaxDescription = 500;
inline constexpr std::size_t kMaxListEntries = 50;
inline constexpr std::size_t kMaxImageReference = 512;
inline constexpr std::size_t kMaxDockerfilePath = 512;
inline constexpr std::size_t kMaxBuildArgValue = 4096;

// The trimmed name; refuses a malformed name, then a built-in's name.
[[nodiscard]] SandboxResult<std::string> validate_environment_name(const std::vector<RunEnvironment>& builtins,
                                                                   std::string_view name);
[[nodiscard]] SandboxResult<std::string> validate_environment_description(std::string_view description);
[[nodiscard]] SandboxResult<std::optional<std::vector<RunRule>>> validate_run_rules(
    const std::optional<std::vector<RunRule>>& rules);
// Sorted ascending, without repeats.
[[nodiscard]] SandboxResult<std::vector<std::string>> validate_build_hosts(const std::vector<std::string>& hosts);
[[nodiscard]] SandboxResult<std::string> validate_dockerfile_path(const std::optional<std::string>& path);
[[nodiscard]] SandboxResult<std::map<std::string, std::string>> validate_build_args(
    const std::map<std::string, std::string>& args);

// A host a sandbox, a build or an app may reach: lower case, no trailing dot, optionally "*.".
// Refusals name the field `hosts`; callers put their own field in its place.
[[nodiscard]] SandboxResult<std::string> normalise_public_host(std::string_view host);
// registry/repository[:tag][@sha256:<64 hex digits>], the registry filled in.
[[nodiscard]] SandboxResult<std::string> normalise_image_reference(std::string_view reference);

// The pull credential's own checks (before it is sealed): the trimmed user name and password.
struct PullCredentialText {
  std::string username;
  std::string password;
};
[[nodiscard]] SandboxResult<PullCredentialText> check_pull_credential(std::string_view username,
                                                                      std::string_view password);

// Puts "source." before the field of a refusal raised under the source.
[[nodiscard]] SandboxError prefix_source_field(SandboxError error);

}  // namespace ruk::sandbox
