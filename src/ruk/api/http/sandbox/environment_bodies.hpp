// The request bodies of sandbox environments, read from a parsed JSON value with the exact texts
// of a strict decoder ("source: missing field `type`", "runs[0].command: invalid type: ...").
// Only the shape is read here; the values are checked by the environment checks afterwards.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <boost/json/fwd.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/sandbox/run_environments.hpp"

namespace ruk::api::sandbox {

struct PullCredentialInput {
  std::string username;
  std::string password;  // carried only to be sealed; never written back
  friend bool operator==(const PullCredentialInput&, const PullCredentialInput&) = default;
};

struct ImageSourceInput {
  std::string image;
  std::optional<PullCredentialInput> credential;
  friend bool operator==(const ImageSourceInput&, const ImageSourceInput&) = default;
};

struct DockerfileSourceInput {
  std::string workspace_id;
  std::string folder_id;
  std::optional<std::string> dockerfile;
  std::map<std::string, std::string> build_args;
  friend bool operator==(const DockerfileSourceInput&, const DockerfileSourceInput&) = default;
};

using EnvironmentSourceInput = std::variant<ImageSourceInput, DockerfileSourceInput>;

struct CreateSandboxEnvironment {
  std::string name;
  std::string description;
  EnvironmentSourceInput source;
  std::optional<std::vector<ruk::sandbox::RunRule>> runs;
  std::optional<std::vector<std::string>> workspace_ids;
  std::vector<std::string> build_hosts;
};

// A key of three states: absent (outer none), null (inner none) or a value.
template <class T>
using Patch = std::optional<std::optional<T>>;

struct UpdateSandboxEnvironment {
  std::optional<std::string> name;
  std::optional<std::string> description;
  Patch<std::vector<ruk::sandbox::RunRule>> runs;
  Patch<std::vector<std::string>> workspace_ids;
  std::optional<std::vector<std::string>> build_hosts;
  Patch<std::uint32_t> pinned_version;
  Patch<PullCredentialInput> credential;
};

// The top-level keys of each body, for the user-facing alias rule run before reading.
[[nodiscard]] std::span<const std::string_view> create_environment_fields();
[[nodiscard]] std::span<const std::string_view> update_environment_fields();

// The typed body, or the failure text (its path first when below the top level).
[[nodiscard]] Result<CreateSandboxEnvironment, std::string> read_create_environment(const boost::json::value& body);
[[nodiscard]] Result<UpdateSandboxEnvironment, std::string> read_update_environment(const boost::json::value& body);

}  // namespace ruk::api::sandbox
