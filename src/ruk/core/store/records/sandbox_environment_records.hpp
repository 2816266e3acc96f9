// An organisation's own sandbox environments, their builds, the versions successful builds make
// and the image removals deleted environments leave behind. Value types.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/sandbox/run_environments.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

// A registry login, the password sealed under a fresh key that is itself sealed under the
// installation's key; both seals name the organisation and the environment.
struct SealedPullCredential {
  std::string username;
  std::string sealed_key;
  std::string sealed_password;
  friend bool operator==(const SealedPullCredential&, const SealedPullCredential&) = default;
};

struct ImageSource {
  std::string image;  // normalised: registry/repository[:tag][@digest]
  std::optional<SealedPullCredential> credential;
  friend bool operator==(const ImageSource&, const ImageSource&) = default;
};

struct DockerfileSource {
  std::string workspace_id;
  std::string folder_id;
  std::string dockerfile = "Dockerfile";  // relative to the folder
  std::map<std::string, std::string> build_args;
  friend bool operator==(const DockerfileSource&, const DockerfileSource&) = default;
};

using EnvironmentSourceRecord = std::variant<ImageSource, DockerfileSource>;

struct SandboxEnvironmentRecord {
  std::string organisation_id;
  std::string id;    // UUID v7; stays when the environment is renamed
  std::string name;  // unique among the organisation's environments
  std::string description;
  EnvironmentSourceRecord source;  // fixed at creation
  // None: the current version's run rules apply.
  std::optional<std::vector<sandbox::RunRule>> runs;
  // None: every space of the organisation may use it; an empty list admits none.
  std::optional<std::vector<std::string>> workspace_ids;
  std::vector<std::string> build_hosts;  // sorted, without repeats
  std::optional<std::uint32_t> pinned_version;
  std::string created_by;
  std::string updated_by;
  Instant created_at;
  Instant updated_at;  // renewed on every write and passed back as the expected stamp
  friend bool operator==(const SandboxEnvironmentRecord&, const SandboxEnvironmentRecord&) = default;
};

// In this order: a build is finished once past kRunning.
enum class SandboxBuildStatus { kQueued, kRunning, kSucceeded, kFailed, kCancelled };
RUK_STORE_ENUM_WORDS(SandboxBuildStatus, std::string_view("queued"), std::string_view("running"),
                     std::string_view("succeeded"), std::string_view("failed"), std::string_view("cancelled"));

struct BuildError {
  std::string code;
  std::string message;
  friend bool operator==(const BuildError&, const BuildError&) = default;
};

struct SnapshotFile {
  std::string path;  // relative to the build context's folder
  std::string file_id;
  std::string version_id;
  std::string sha256;
  friend bool operator==(const SnapshotFile&, const SnapshotFile&) = default;
};

// The Dockerfile build's context as the build worker read it.
struct SourceSnapshot {
  std::string content_hash;
  std::vector<SnapshotFile> files;
  friend bool operator==(const SourceSnapshot&, const SourceSnapshot&) = default;
};

struct SandboxBuildRecord {
  std::string organisation_id;
  std::string environment_id;
  std::string id;  // UUID v7: later builds sort after earlier ones
  std::string requested_by;
  std::optional<BuildError> error;
  std::optional<SourceSnapshot> source_snapshot;
  std::optional<std::string> job_id;  // the build's own id when it is created
  std::optional<std::string> log_key;
  Instant created_at;
  std::uint32_t version = 0;  // the version a success becomes
  std::optional<Instant> started_at;
  std::optional<Instant> finished_at;
  SandboxBuildStatus status = SandboxBuildStatus::kQueued;
  // Kept for the build worker; nothing else reads them.
  std::optional<std::string> worker_note;
  std::uint64_t worker_attempt = 0;
  bool worker_flag = false;
  friend bool operator==(const SandboxBuildRecord&, const SandboxBuildRecord&) = default;
};

struct EnvironmentVersionRecord {
  std::string organisation_id;
  std::string environment_id;
  std::uint32_t version = 0;
  std::string digest;
  std::uint64_t size_bytes = 0;  // compressed size of its layers and config
  Instant created_at;
  std::string image;  // the reference sandboxes of this version run
  // Found in the built image's label; none when it had none.
  std::optional<std::vector<sandbox::RunRule>> runs;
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
