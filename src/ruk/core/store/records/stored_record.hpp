// A record of a collection as the record store keeps it, with the index entries and people it
// names (computed by the record code before it writes), and a comment on a record. Records list
// their fields once for the JSON record codec: the compact stored form of a record is its size in
// its collection's usage. Value types.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ruk/base/json_record.hpp"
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
RUK_DESCRIBE_RECORD(RecordIndexEntry, field, value);

// One person a record names: "created_by", "updated_by", "field:<name>" or "commenter".
struct RecordPersonEntry {
  std::string user_id;
  std::string role;
  friend auto operator<=>(const RecordPersonEntry&, const RecordPersonEntry&) = default;
};
RUK_DESCRIBE_RECORD(RecordPersonEntry, user_id, role);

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
// Stored after "provider": "github" (see StoredRecord::source).
RUK_DESCRIBE_RECORD(GithubItemRef, source_id, connection, repo, number, node_id, url, project_item_id, logins);
constexpr auto json_field_forms(const GithubItemRef*) {
  return std::tuple{json::field(&GithubItemRef::project_item_id, json::Presence::kOmitNone),
                    json::field(&GithubItemRef::logins, json::Presence::kOmitDefault)};
}

// The flow ask that produced a record.
struct RecordOrigin {
  std::string run_id;
  std::string ask_id;
  std::uint32_t index = 0;
  friend bool operator==(const RecordOrigin&, const RecordOrigin&) = default;
};
// Stored after "kind": "ask" (see StoredRecord::origin).
RUK_DESCRIBE_RECORD(RecordOrigin, run_id, ask_id, index);

// A local change of a mirrored record waiting to be written back to GitHub.
struct PendingRemoteWrite {
  std::string write_id;
  std::string fields = "{}";  // the changed values, as JSON text of an object
  std::string before = "{}";  // the values the change replaced, as JSON text of an object
  std::optional<Instant> base_remote_updated_at;
  ActorRef by;
  Instant at;
  friend bool operator==(const PendingRemoteWrite&, const PendingRemoteWrite&) = default;
};
RUK_DESCRIBE_RECORD(PendingRemoteWrite, write_id, fields, before, base_remote_updated_at, by, at);
constexpr auto json_field_forms(const PendingRemoteWrite*) {
  using R = PendingRemoteWrite;
  return std::tuple{json::field(&R::fields, json::Shape::kJsonText), json::field(&R::before, json::Shape::kJsonText),
                    json::field(&R::base_remote_updated_at, json::Presence::kOmitNone)};
}

struct RecordSyncConflict {
  std::vector<std::string> fields;
  ActorRef by;
  Instant at;
  friend bool operator==(const RecordSyncConflict&, const RecordSyncConflict&) = default;
};
RUK_DESCRIBE_RECORD(RecordSyncConflict, fields, by, at);

struct RecordSyncError {
  std::string code;
  Instant at;
  friend bool operator==(const RecordSyncError&, const RecordSyncError&) = default;
};
RUK_DESCRIBE_RECORD(RecordSyncError, code, at);

struct RecordSync {
  std::optional<Instant> remote_updated_at;
  std::optional<PendingRemoteWrite> pending;
  std::optional<RecordSyncConflict> conflict;
  std::optional<RecordSyncError> error;
  friend bool operator==(const RecordSync&, const RecordSync&) = default;
};
RUK_DESCRIBE_RECORD(RecordSync, remote_updated_at, pending, conflict, error);
constexpr auto json_field_forms(const RecordSync*) {
  using R = RecordSync;
  using json::Presence;
  return std::tuple{json::field(&R::remote_updated_at, Presence::kOmitNone),
                    json::field(&R::pending, Presence::kOmitNone), json::field(&R::conflict, Presence::kOmitNone),
                    json::field(&R::error, Presence::kOmitNone)};
}

struct StoredRecord {
  std::string id;
  std::string organisation_id;
  std::string workspace_id;
  std::string collection_id;
  std::string fields = "{}";  // field key to stored value, as JSON text of an object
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
// The source is always stored: {"provider": "ruk"} for a record kept here, else "github" and the
// item; the origin leads with "kind": "ask"; the two sets are arrays of their entries.
void read_record_source(json::FieldReader& reader, std::string_view key, std::optional<GithubItemRef>& out);
void write_record_source(boost::json::object& out, std::string_view key, const std::optional<GithubItemRef>& source);
void read_record_origin(json::FieldReader& reader, std::string_view key, std::optional<RecordOrigin>& out);
void write_record_origin(boost::json::object& out, std::string_view key, const std::optional<RecordOrigin>& origin);
void read_index_entries(json::FieldReader& reader, std::string_view key, std::set<RecordIndexEntry>& out);
void write_index_entries(boost::json::object& out, std::string_view key, const std::set<RecordIndexEntry>& entries);
void read_person_entries(json::FieldReader& reader, std::string_view key, std::set<RecordPersonEntry>& out);
void write_person_entries(boost::json::object& out, std::string_view key, const std::set<RecordPersonEntry>& entries);
RUK_DESCRIBE_RECORD(StoredRecord, id, organisation_id, workspace_id, collection_id, fields, schema, source, origin,
                    ranks, sync, created_by, created_at, updated_by, updated_at, revision, indexed, people);
constexpr auto json_field_forms(const StoredRecord*) {
  using R = StoredRecord;
  using json::Presence;
  return std::tuple{json::field(&R::fields, json::Shape::kJsonText),
                    json::custom_field(&R::source, read_record_source, write_record_source),
                    json::custom_field(&R::origin, read_record_origin, write_record_origin, Presence::kOmitNone),
                    json::field(&R::ranks, Presence::kOmitDefault),
                    json::field(&R::sync, Presence::kOmitNone),
                    json::custom_field(&R::indexed, read_index_entries, write_index_entries),
                    json::custom_field(&R::people, read_person_entries, write_person_entries)};
}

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
