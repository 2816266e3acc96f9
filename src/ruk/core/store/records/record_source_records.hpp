// The GitHub sources that feed collections and the GitHub App webhooks of spaces. Value types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"

namespace ruk::store {

struct RecordSourceRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string collection_id;
  std::string source_id;
  std::string connection;
  std::string settings_json = "{}";  // the source as its collection declares it
  std::string sync_json = "{}";      // how far its sync has come
  Instant created_at;
  Instant updated_at;
  std::uint64_t revision = 0;  // set by the source code; compared by guarded writes
  friend bool operator==(const RecordSourceRecord&, const RecordSourceRecord&) = default;
};

struct GithubWebhookSecret {
  std::string id;
  std::string sealed_secret;  // sealed before it reaches the store
  Instant created_at;
  friend bool operator==(const GithubWebhookSecret&, const GithubWebhookSecret&) = default;
};

struct GithubWebhookRecord {
  std::string id;
  std::string organisation_id;
  std::string workspace_id;
  std::string connection;
  std::vector<GithubWebhookSecret> secrets;
  Instant created_at;
  std::uint64_t revision = 0;
  friend bool operator==(const GithubWebhookRecord&, const GithubWebhookRecord&) = default;
};

struct RecordSourceKey {
  std::string organisation_id;
  std::string workspace_id;
  std::string collection_id;
  std::string source_id;
  friend auto operator<=>(const RecordSourceKey&, const RecordSourceKey&) = default;
};

// A comment of the collection still to be written to GitHub.
struct PendingCommentWrite {
  std::string record_id;
  std::string comment_id;
  friend bool operator==(const PendingCommentWrite&, const PendingCommentWrite&) = default;
};

}  // namespace ruk::store
