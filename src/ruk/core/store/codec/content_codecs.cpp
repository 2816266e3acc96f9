// Bodies of the content tables: spaces, members, the file tree, file versions, trash, pending
// scans and objects, audit entries and data exports. Each record lists its fields once beside its
// declaration; the record codec is instantiated for it here.
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/stored_record.hpp"
#include "ruk/core/store/records/audit_record.hpp"
#include "ruk/core/store/records/data_export_record.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"
#include "ruk/core/store/records/file_version_record.hpp"
#include "ruk/core/store/records/trash_records.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"
#include "ruk/core/store/records/workspace_record.hpp"

namespace ruk::store {
namespace bj = boost::json;

void json_read(json::FieldReader& reader, std::string_view key, const bj::value& value, RetentionSpan& out) {
  if (!value.is_object()) {
    reader.wrong_type(key, value, json::Want(json::Want::Kind::kRecord, "RetentionSpan"));
    return;
  }
  json::FieldReader in(value.get_object(), reader.dialect());
  const std::uint64_t secs = in.u64("secs");
  const std::uint64_t nanos = in.u64("nanos", UINT32_MAX);
  if (in.failed()) {
    reader.absorb(key, in);
    return;
  }
  const std::uint64_t carry = nanos / 1'000'000'000;
  if (secs > UINT64_MAX - carry) {
    reader.fault("invalid value for field `" + std::string(key) + "`: overflow in Duration");
    return;
  }
  out = RetentionSpan{secs + carry, static_cast<std::uint32_t>(nanos % 1'000'000'000)};
}

bj::value json_write(const RetentionSpan& span) {
  bj::object o;
  o["secs"] = span.secs;
  o["nanos"] = span.nanos;
  return o;
}

RUK_STORE_DESCRIBED_BODY(WorkspaceRecord);
RUK_STORE_DESCRIBED_BODY(WorkspaceMemberRecord);
RUK_STORE_DESCRIBED_BODY(FolderRecord);
RUK_STORE_DESCRIBED_BODY(FileRecord);
RUK_STORE_DESCRIBED_BODY(EntryRow);
RUK_STORE_DESCRIBED_BODY(FileVersionRecord);
RUK_STORE_DESCRIBED_BODY(TrashRecord);
RUK_STORE_DESCRIBED_BODY(PendingScan);
RUK_STORE_DESCRIBED_BODY(PendingObject);
RUK_STORE_DESCRIBED_BODY(AuditRecord);
RUK_STORE_DESCRIBED_BODY(DataExportRecord);

}  // namespace ruk::store
