// An organisation's own sandbox environments, their builds, the versions successful builds make
// and the image removals deleted environments leave behind. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

struct SandboxEnvironmentRecord {
  std::string organisation_id;
  std::string id;    // UUID v7; stays when the environment is renamed
  std::string name;  // unique among the organisation's environments
  std::string source_json;  // an image reference or a build context
  std::optional<std::string> description;
  std::string run_rules_json = "[]";
  std::vector<std::string> allowed_workspace_ids;
  std::vector<std::string> build_hosts;
  std::optional<std::uint32_t> pinned_version;
  Instant created_at;
  Instant updated_at;  // renewed on every write and passed back as the expected stamp
  friend bool operator==(const SandboxEnvironmentRecord&, const SandboxEnvironmentRecord&) = default;
};

// In this order: a build is finished once past kRunning.
enum class SandboxBuildStatus { kQueued, kRunning, kSucceeded, kFailed, kCancelled };
RUK_STORE_ENUM_WORDS(SandboxBuildStatus, std::string_view("queued"), std::string_view("running"),
                     std::string_view("succeeded"), std::string_view("failed"), std::string_view("cancelled"));

struct SandboxBuildRecord {
  std::string organisation_id;
  std::string environment_id;
  std::string id;  // UUID v7: later builds sort after earlier ones
  std::uint32_t version = 0;  // the version a success becomes
  SandboxBuildStatus status = SandboxBuildStatus::kQueued;
  std::optional<std::string> error;
  std::string source_json;  // the environment's source as the build took it
  Instant created_at;
  std::optional<Instant> started_at;
  std::optional<Instant> finished_at;
  friend bool operator==(const SandboxBuildRecord&, const SandboxBuildRecord&) = default;
};

struct EnvironmentVersionRecord {
  std::string organisation_id;
  std::string environment_id;
  std::uint32_t version = 0;
  std::string digest;
  std::uint64_t compressed_size = 0;
  Instant created_at;
  friend bool operator==(const EnvironmentVersionRecord&, const EnvironmentVersionRecord&) = default;
};

struct ImageRemovalRecord {
  std::string organisation_id;
  std::string environment_id;
  std::string repository;  // whose images are to be removed
  Instant deleted_at;
  friend bool operator==(const ImageRemovalRecord&, const ImageRemovalRecord&) = default;
};

}  // namespace ruk::store
