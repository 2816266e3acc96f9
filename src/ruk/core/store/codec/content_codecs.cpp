// Bodies of the content tables: spaces, members, the file tree, file versions, trash, pending
// scans and objects, audit entries and data exports.
#include "ruk/base/json.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/json_fields.hpp"
#include "ruk/core/store/records/audit_record.hpp"
#include "ruk/core/store/records/data_export_record.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/file_version_record.hpp"
#include "ruk/core/store/records/trash_records.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::store {
namespace json = boost::json;
using codec::FieldReader;
using codec::sv;

// ---- spaces ----

std::string write_body(const WorkspaceRecord& w) {
  json::object o;
  o["organisation_id"] = sv(w.organisation_id);
  o["id"] = sv(w.id);
  o["name"] = sv(w.name);
  o["description"] = sv(w.description);
  o["colour"] = sv(w.colour);
  o["is_default"] = w.is_default;
  o["auto_join"] = w.auto_join;
  o["status"] = codec::enum_value(w.status);
  o["revision"] = w.revision;
  o["created_by"] = sv(w.created_by);
  o["created_at"] = codec::time_value(w.created_at);
  o["updated_at"] = codec::time_value(w.updated_at);
  o["archived_at"] = codec::opt_value(w.archived_at);
  o["time_zone"] = codec::opt_value(w.time_zone);
  if (w.deletion) {
    json::object d;
    d["deleted_at"] = codec::time_value(w.deletion->deleted_at);
    d["deleted_by"] = sv(w.deletion->deleted_by);
    d["purge_after"] = codec::time_value(w.deletion->purge_after);
    d["active_before"] = w.deletion->active_before;
    o["deletion"] = std::move(d);
  } else {
    o["deletion"] = nullptr;
  }
  return codec::write_object(o);
}

template <>
StoreResult<WorkspaceRecord> read_body<WorkspaceRecord>(std::string_view text) {
  return codec::read_object<WorkspaceRecord>(text, [](FieldReader& r) {
    WorkspaceRecord w;
    w.organisation_id = r.str("organisation_id");
    w.id = r.str("id");
    w.name = r.str("name");
    w.description = r.str("description");
    w.colour = r.str("colour");
    w.is_default = r.boolean("is_default");
    w.auto_join = r.boolean("auto_join");
    w.status = r.enumeration("status", WorkspaceStatus::kActive);
    w.revision = r.u64("revision");
    w.created_by = r.str("created_by");
    w.created_at = r.instant("created_at");
    w.updated_at = r.instant("updated_at");
    w.archived_at = r.opt_instant("archived_at");
    w.time_zone = r.opt_str("time_zone");
    w.deletion = r.nested("deletion", false, [](FieldReader& in) {
      return WorkspaceDeletion{in.instant("deleted_at"), in.str("deleted_by"), in.instant("purge_after"),
                               in.boolean("active_before")};
    });
    return w;
  });
}

std::string write_body(const WorkspaceMemberRecord& m) {
  json::object o;
  o["organisation_id"] = sv(m.organisation_id);
  o["workspace_id"] = sv(m.workspace_id);
  o["user_id"] = sv(m.user_id);
  o["workspace_role"] = codec::enum_value(m.workspace_role);
  o["joined_via"] = codec::enum_value(m.joined_via);
  o["added_by"] = codec::opt_value(m.added_by);
  o["joined_at"] = codec::time_value(m.joined_at);
  o["updated_at"] = codec::time_value(m.updated_at);
  o["member_type"] = codec::enum_value(m.member_type);
  return codec::write_object(o);
}

template <>
StoreResult<WorkspaceMemberRecord> read_body<WorkspaceMemberRecord>(std::string_view text) {
  return codec::read_object<WorkspaceMemberRecord>(text, [](FieldReader& r) {
    WorkspaceMemberRecord m;
    m.organisation_id = r.str("organisation_id");
    m.workspace_id = r.str("workspace_id");
    m.user_id = r.str("user_id");
    m.workspace_role = r.enumeration("workspace_role", WorkspaceRole::kViewer);
    m.joined_via = r.enumeration("joined_via", JoinedVia::kAdded);
    m.added_by = r.opt_str("added_by");
    m.joined_at = r.instant("joined_at");
    m.updated_at = r.instant("updated_at");
    // A missing key reads as a person; null is refused.
    if (r.has("member_type")) m.member_type = r.enumeration("member_type", MemberType::kUser);
    return m;
  });
}

// ---- file tree ----

std::string write_body(const FolderRecord& f) {
  json::object o;
  o["organisation_id"] = sv(f.organisation_id);
  o["workspace_id"] = sv(f.workspace_id);
  o["id"] = sv(f.id);
  o["parent_id"] = sv(f.parent_id);
  o["name"] = sv(f.name);
  o["source"] = sv(f.source);
  o["connection_id"] = codec::opt_value(f.connection_id);
  o["status"] = codec::enum_value(f.status);
  o["trashed_at"] = codec::opt_value(f.trashed_at);
  o["trashed_by"] = codec::opt_value(f.trashed_by);
  o["revision"] = f.revision;
  o["created_by"] = sv(f.created_by);
  o["created_at"] = codec::time_value(f.created_at);
  o["updated_at"] = codec::time_value(f.updated_at);
  return codec::write_object(o);
}

template <>
StoreResult<FolderRecord> read_body<FolderRecord>(std::string_view text) {
  return codec::read_object<FolderRecord>(text, [](FieldReader& r) {
    FolderRecord f;
    f.organisation_id = r.str("organisation_id");
    f.workspace_id = r.str("workspace_id");
    f.id = r.str("id");
    f.parent_id = r.str("parent_id");
    f.name = r.str("name");
    f.source = r.str("source");
    f.connection_id = r.opt_str("connection_id");
    f.status = r.enumeration("status", FileStatus::kActive);
    f.trashed_at = r.opt_instant("trashed_at");
    f.trashed_by = r.opt_str("trashed_by");
    f.revision = r.u64("revision");
    f.created_by = r.str("created_by");
    f.created_at = r.instant("created_at");
    f.updated_at = r.instant("updated_at");
    return f;
  });
}

std::string write_body(const FileRecord& f) {
  json::object o;
  o["organisation_id"] = sv(f.organisation_id);
  o["workspace_id"] = sv(f.workspace_id);
  o["id"] = sv(f.id);
  o["parent_id"] = sv(f.parent_id);
  o["name"] = sv(f.name);
  o["status"] = codec::enum_value(f.status);
  o["current_version"] = f.current_version;
  o["current_version_id"] = sv(f.current_version_id);
  o["served_version"] = codec::opt_value(f.served_version);
  o["served_version_id"] = codec::opt_value(f.served_version_id);
  o["size_bytes"] = f.size_bytes;
  o["content_type"] = sv(f.content_type);
  o["scan_status"] = codec::enum_value(f.scan_status);
  o["revision"] = f.revision;
  o["trashed_at"] = codec::opt_value(f.trashed_at);
  o["trashed_by"] = codec::opt_value(f.trashed_by);
  o["created_by"] = sv(f.created_by);
  o["created_at"] = codec::time_value(f.created_at);
  o["updated_at"] = codec::time_value(f.updated_at);
  o["updated_by"] = sv(f.updated_by);
  return codec::write_object(o);
}

template <>
StoreResult<FileRecord> read_body<FileRecord>(std::string_view text) {
  return codec::read_object<FileRecord>(text, [](FieldReader& r) {
    FileRecord f;
    f.organisation_id = r.str("organisation_id");
    f.workspace_id = r.str("workspace_id");
    f.id = r.str("id");
    f.parent_id = r.str("parent_id");
    f.name = r.str("name");
    f.status = r.enumeration("status", FileStatus::kActive);
    f.current_version = r.i32("current_version");
    f.current_version_id = r.str("current_version_id");
    f.served_version = r.opt_i32("served_version");
    f.served_version_id = r.opt_str("served_version_id");
    f.size_bytes = r.u64("size_bytes");
    f.content_type = r.str("content_type");
    f.scan_status = r.enumeration("scan_status", ScanStatus::kScanning);
    f.revision = r.u64("revision");
    f.trashed_at = r.opt_instant("trashed_at");
    f.trashed_by = r.opt_str("trashed_by");
    f.created_by = r.str("created_by");
    f.created_at = r.instant("created_at");
    f.updated_at = r.instant("updated_at");
    f.updated_by = r.str("updated_by");
    return f;
  });
}

std::string write_body(const EntryRow& e) {
  json::object o;
  o["organisation_id"] = sv(e.organisation_id);
  o["workspace_id"] = sv(e.workspace_id);
  o["parent_id"] = sv(e.parent_id);
  o["kind"] = codec::enum_value(e.kind);
  o["name_key"] = sv(e.name_key);
  o["id"] = sv(e.id);
  o["name"] = sv(e.name);
  o["size_bytes"] = codec::opt_value(e.size_bytes);
  o["content_type"] = codec::opt_value(e.content_type);
  o["scan_status"] = codec::opt_value(e.scan_status);
  o["has_served_version"] = codec::opt_value(e.has_served_version);
  o["current_version"] = codec::opt_value(e.current_version);
  o["updated_at"] = codec::time_value(e.updated_at);
  o["updated_by"] = codec::opt_value(e.updated_by);
  return codec::write_object(o);
}

template <>
StoreResult<EntryRow> read_body<EntryRow>(std::string_view text) {
  return codec::read_object<EntryRow>(text, [](FieldReader& r) {
    EntryRow e;
    e.organisation_id = r.str("organisation_id");
    e.workspace_id = r.str("workspace_id");
    e.parent_id = r.str("parent_id");
    e.kind = r.enumeration("kind", EntryKind::kFolder);
    e.name_key = r.str("name_key");
    e.id = r.str("id");
    e.name = r.str("name");
    e.size_bytes = r.opt_u64("size_bytes");
    e.content_type = r.opt_str("content_type");
    e.scan_status = r.opt_enumeration<ScanStatus>("scan_status");
    e.has_served_version = r.opt_boolean("has_served_version");
    e.current_version = r.opt_i32("current_version");
    e.updated_at = r.instant("updated_at");
    e.updated_by = r.opt_str("updated_by");
    return e;
  });
}

// ---- file versions ----

std::string write_body(const FileVersionRecord& v) {
  json::object o;
  o["organisation_id"] = sv(v.organisation_id);
  o["file_id"] = sv(v.file_id);
  o["version"] = v.version;
  o["id"] = sv(v.id);
  o["object_key"] = sv(v.object_key);
  o["size_bytes"] = v.size_bytes;
  o["sha256"] = sv(v.sha256);
  o["content_type"] = sv(v.content_type);
  o["declared_type"] = codec::opt_value(v.declared_type);
  o["source"] = codec::enum_value(v.source);
  o["source_app"] = codec::opt_value(v.source_app);
  o["restored_from"] = codec::opt_value(v.restored_from);
  o["author_id"] = sv(v.author_id);
  o["author_kind"] = codec::enum_value(v.author_kind);
  o["scan_status"] = codec::enum_value(v.scan_status);
  o["scan_detail"] = codec::opt_value(v.scan_detail);
  o["scanned_at"] = codec::opt_value(v.scanned_at);
  o["engine_version"] = codec::opt_value(v.engine_version);
  if (v.dimensions) {
    json::object d;
    d["width"] = v.dimensions->width;
    d["height"] = v.dimensions->height;
    o["dimensions"] = std::move(d);
  } else {
    o["dimensions"] = nullptr;
  }
  o["created_at"] = codec::time_value(v.created_at);
  return codec::write_object(o);
}

template <>
StoreResult<FileVersionRecord> read_body<FileVersionRecord>(std::string_view text) {
  return codec::read_object<FileVersionRecord>(text, [](FieldReader& r) {
    FileVersionRecord v;
    v.organisation_id = r.str("organisation_id");
    v.file_id = r.str("file_id");
    v.version = r.i32("version");
    v.id = r.str("id");
    v.object_key = r.str("object_key");
    v.size_bytes = r.u64("size_bytes");
    v.sha256 = r.str("sha256");
    v.content_type = r.str("content_type");
    v.declared_type = r.opt_str("declared_type");
    v.source = r.enumeration("source", FileVersionSource::kUpload);
    v.source_app = r.opt_str("source_app");
    v.restored_from = r.opt_i32("restored_from");
    v.author_id = r.str("author_id");
    v.author_kind = r.enumeration("author_kind", AuthorKind::kUser);
    v.scan_status = r.enumeration("scan_status", ScanStatus::kScanning);
    v.scan_detail = r.opt_str("scan_detail");
    v.scanned_at = r.opt_instant("scanned_at");
    v.engine_version = r.opt_str("engine_version");
    v.dimensions = r.nested("dimensions", false, [](FieldReader& in) {
      return ImageDimensions{in.u32("width"), in.u32("height")};
    });
    v.created_at = r.instant("created_at");
    return v;
  });
}

// ---- trash, pending scans, pending objects ----

std::string write_body(const TrashRecord& t) {
  json::object o;
  o["organisation_id"] = sv(t.organisation_id);
  o["workspace_id"] = sv(t.workspace_id);
  o["trashed_at"] = codec::time_value(t.trashed_at);
  o["id"] = sv(t.id);
  o["kind"] = codec::enum_value(t.kind);
  o["name"] = sv(t.name);
  o["original_parent_id"] = sv(t.original_parent_id);
  o["trashed_by"] = sv(t.trashed_by);
  o["purge_after"] = codec::time_value(t.purge_after);
  return codec::write_object(o);
}

template <>
StoreResult<TrashRecord> read_body<TrashRecord>(std::string_view text) {
  return codec::read_object<TrashRecord>(text, [](FieldReader& r) {
    TrashRecord t;
    t.organisation_id = r.str("organisation_id");
    t.workspace_id = r.str("workspace_id");
    t.trashed_at = r.instant("trashed_at");
    t.id = r.str("id");
    t.kind = r.enumeration("kind", EntryKind::kFile);
    t.name = r.str("name");
    t.original_parent_id = r.str("original_parent_id");
    t.trashed_by = r.str("trashed_by");
    t.purge_after = r.instant("purge_after");
    return t;
  });
}

std::string write_body(const PendingScan& p) {
  json::object o;
  o["organisation_id"] = sv(p.organisation_id);
  o["workspace_id"] = sv(p.workspace_id);
  o["file_id"] = sv(p.file_id);
  o["version"] = p.version;
  o["version_id"] = sv(p.version_id);
  o["created_at"] = codec::time_value(p.created_at);
  return codec::write_object(o);
}

template <>
StoreResult<PendingScan> read_body<PendingScan>(std::string_view text) {
  return codec::read_object<PendingScan>(text, [](FieldReader& r) {
    PendingScan p;
    p.organisation_id = r.str("organisation_id");
    p.workspace_id = r.str("workspace_id");
    p.file_id = r.str("file_id");
    p.version = r.i32("version");
    p.version_id = r.str("version_id");
    p.created_at = r.instant("created_at");
    return p;
  });
}

std::string write_body(const PendingObject& p) {
  json::object o;
  o["object_key"] = sv(p.object_key);
  o["organisation_id"] = sv(p.organisation_id);
  o["created_at"] = codec::time_value(p.created_at);
  return codec::write_object(o);
}

template <>
StoreResult<PendingObject> read_body<PendingObject>(std::string_view text) {
  return codec::read_object<PendingObject>(text, [](FieldReader& r) {
    PendingObject p;
    p.object_key = r.str("object_key");
    p.organisation_id = r.str("organisation_id");
    p.created_at = r.instant("created_at");
    return p;
  });
}

// ---- audit ----

std::string write_body(const AuditRecord& a) {
  json::object o;
  o["organisation_id"] = sv(a.organisation_id);
  o["occurred_at"] = codec::time_value(a.occurred_at);
  o["event_id"] = sv(a.event_id);
  o["subject"] = sv(a.subject);
  o["actor_type"] = sv(a.actor_type);
  o["actor_user_id"] = codec::opt_value(a.actor_user_id);
  o["workspace_id"] = codec::opt_value(a.workspace_id);
  o["conversation_id"] = codec::opt_value(a.conversation_id);
  o["target_type"] = sv(a.target_type);
  o["target_id"] = sv(a.target_id);
  o["envelope"] = codec::bytes_value(a.envelope);
  if (a.api_key_id) o["api_key_id"] = sv(*a.api_key_id);
  json::object ret;
  ret["secs"] = a.retention.secs;
  ret["nanos"] = a.retention.nanos;
  o["retention"] = std::move(ret);
  return codec::write_object(o);
}

template <>
StoreResult<AuditRecord> read_body<AuditRecord>(std::string_view text) {
  return codec::read_object<AuditRecord>(text, [](FieldReader& r) {
    AuditRecord a;
    a.organisation_id = r.str("organisation_id");
    a.occurred_at = r.instant("occurred_at");
    a.event_id = r.str("event_id");
    a.subject = r.str("subject");
    a.actor_type = r.str("actor_type");
    a.actor_user_id = r.opt_str("actor_user_id");
    a.workspace_id = r.opt_str("workspace_id");
    a.conversation_id = r.opt_str("conversation_id");
    a.target_type = r.str("target_type");
    a.target_id = r.str("target_id");
    a.envelope = r.bytes("envelope");
    a.api_key_id = r.opt_str("api_key_id");
    if (const json::object* d = r.object_at("retention", false)) {
      FieldReader in(*d);
      std::uint64_t secs = in.u64("secs");
      std::uint64_t nanos = in.u64("nanos", UINT32_MAX);
      if (auto done = in.finish(); !done) {
        r.absorb(done.error());
      } else {
        // Whole seconds held in the nanoseconds are carried over.
        const std::uint64_t carry = nanos / 1'000'000'000;
        if (secs > UINT64_MAX - carry) {
          r.fault("invalid value for field `retention`: overflow in Duration");
        } else {
          a.retention = RetentionSpan{secs + carry, static_cast<std::uint32_t>(nanos % 1'000'000'000)};
        }
      }
    }
    return a;
  });
}

// ---- data exports ----

std::string write_body(const DataExportRecord& d) {
  json::object o;
  o["organisation_id"] = sv(d.organisation_id);
  o["id"] = sv(d.id);
  o["subject_user_id"] = sv(d.subject_user_id);
  o["requested_by"] = sv(d.requested_by);
  o["job_id"] = codec::opt_value(d.job_id);
  o["status"] = codec::enum_value(d.status);
  o["object_key"] = codec::opt_value(d.object_key);
  o["size_bytes"] = codec::opt_value(d.size_bytes);
  o["locale"] = sv(d.locale);
  o["created_at"] = codec::time_value(d.created_at);
  o["completed_at"] = codec::opt_value(d.completed_at);
  o["expires_at"] = codec::opt_value(d.expires_at);
  o["downloaded_at"] = codec::opt_value(d.downloaded_at);
  return codec::write_object(o);
}

template <>
StoreResult<DataExportRecord> read_body<DataExportRecord>(std::string_view text) {
  return codec::read_object<DataExportRecord>(text, [](FieldReader& r) {
    DataExportRecord d;
    d.organisation_id = r.str("organisation_id");
    d.id = r.str("id");
    d.subject_user_id = r.str("subject_user_id");
    d.requested_by = r.str("requested_by");
    d.job_id = r.opt_str("job_id");
    d.status = r.enumeration("status", DataExportStatus::kQueued);
    d.object_key = r.opt_str("object_key");
    d.size_bytes = r.opt_i64("size_bytes");
    d.locale = r.str("locale");
    d.created_at = r.instant("created_at");
    d.completed_at = r.opt_instant("completed_at");
    d.expires_at = r.opt_instant("expires_at");
    d.downloaded_at = r.opt_instant("downloaded_at");
    return d;
  });
}

}  // namespace ruk::store
