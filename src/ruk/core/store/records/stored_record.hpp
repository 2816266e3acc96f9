// A record of a collection as the record store keeps it, with the index entries and people it
// names (computed by the record code before it writes), and a comment on a record. Value types.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/actor_ref.hpp"

namespace ruk::store {

// (organisation, space, collection): how record-area operations name a collection.
struct CollectionKey {
  std::string organisation_id;
  std::string workspace_id;
  std::string collection_id;
  friend auto operator<=>(const CollectionKey&, const CollectionKey&) = default;
};

// One entry of the record index: the text a record sorts by for one indexed field.
struct RecordIndexEntry {
  std::string field;
  std::string value;
  friend auto operator<=>(const RecordIndexEntry&, const RecordIndexEntry&) = default;
};

// One person a record names: "created_by", "updated_by", "field:<name>" or "commenter".
struct RecordPersonEntry {
  std::string user_id;
  std::string role;
  friend auto operator<=>(const RecordPersonEntry&, const RecordPersonEntry&) = default;
};

// The GitHub issue or project item a mirrored record copies.
struct GithubItemRef {
  std::string source_id;
  std::string connection;
  std::string repo;
  std::uint64_t number = 0;
  std::string node_id;
  std::string url;
  std::optional<std::string> project_item_id;
  std::vector<std::string> logins;
  friend bool operator==(const GithubItemRef&, const GithubItemRef&) = default;
};

// The flow ask that produced a record.
struct RecordOrigin {
  std::string run_id;
  std::string ask_id;
  std::uint32_t index = 0;
  friend bool operator==(const RecordOrigin&, const RecordOrigin&) = default;
};

// A local change of a mirrored record waiting to be written back to GitHub.
struct PendingRemoteWrite {
  std::string write_id;
  std::string fields_json = "{}";  // the changed values, as a compact JSON object
  std::string before_json = "{}";  // the values the change replaced
  std::optional<Instant> base_remote_updated_at;
  ActorRef by;
  Instant at;
  friend bool operator==(const PendingRemoteWrite&, const PendingRemoteWrite&) = default;
};

struct RecordSyncConflict {
  std::vector<std::string> fields;
  ActorRef by;
  Instant at;
  friend bool operator==(const RecordSyncConflict&, const RecordSyncConflict&) = default;
};

struct RecordSyncError {
  std::string code;
  Instant at;
  friend bool operator==(const RecordSyncError&, const RecordSyncError&) = default;
};

struct RecordSync {
  std::optional<Instant> remote_updated_at;
  std::optional<PendingRemoteWrite> pending;
  std::optional<RecordSyncConflict> conflict;
  std::optional<RecordSyncError> error;
  friend bool operator==(const RecordSync&, const RecordSync&) = default;
};

struct StoredRecord {
  std::string id;
  std::string organisation_id;
  std::string workspace_id;
  std::string collection_id;
  std::string fields_json = "{}";  // field key to stored value, as a compact JSON object
  std::string schema;
  std::optional<GithubItemRef> source;  // none: a record kept in this system
  std::optional<RecordOrigin> origin;
  std::map<std::string, std::string> ranks;  // placement key to rank text
  std::optional<RecordSync> sync;
  ActorRef created_by;
  Instant created_at;
  ActorRef updated_by;
  Instant updated_at;
  std::uint64_t revision = 0;  // set by the record code; the store compares it, never raises it
  std::set<RecordIndexEntry> indexed;
  std::set<RecordPersonEntry> people;
  friend bool operator==(const StoredRecord&, const StoredRecord&) = default;

  [[nodiscard]] CollectionKey collection_key() const { return {organisation_id, workspace_id, collection_id}; }
};

// The record's compact JSON form, whose length is its size in the collection usage.
[[nodiscard]] std::string stored_record_json(const StoredRecord& record);

struct StoredComment {
  std::string id;
  std::string organisation_id;
  std::string workspace_id;
  std::string collection_id;
  std::string record_id;
  std::string body;
  ActorRef author;
  std::optional<std::string> remote_url;
  std::optional<std::string> failure;
  std::optional<std::string> waiting;
  Instant created_at;
  bool pending = false;  // still to be written to GitHub
  friend bool operator==(const StoredComment&, const StoredComment&) = default;
};

}  // namespace ruk::store
