// Records of collections, their indexes, comments, key claims and usage: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/stored_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

// The one write that changes records. `current` is the record as the caller read it: its
// revision must still be the stored one. The store never raises revisions: `next` carries them.
namespace record_write {
struct Create {
  StoredRecord record;
};
struct Update {
  StoredRecord current;
  StoredRecord next;
};
struct Delete {
  StoredRecord current;
};
}  // namespace record_write
using RecordWrite = std::variant<record_write::Create, record_write::Update, record_write::Delete>;

// Where a range of the record index starts or ends.
namespace index_bound {
struct Unbounded {};
struct Inclusive {
  std::string value;
};
struct Exclusive {
  std::string value;
};
// A point between two entries: the (value, record id) pair itself is outside the range.
struct Position {
  std::string value;
  std::string record_id;
};
}  // namespace index_bound
using IndexBound = std::variant<index_bound::Unbounded, index_bound::Inclusive, index_bound::Exclusive,
                                index_bound::Position>;

struct IndexScan {
  std::string field;
  IndexBound lower;
  IndexBound upper;
  std::uint32_t limit = 0;
  bool descending = false;
};

struct IndexHit {
  std::string value;
  std::string record_id;
  friend bool operator==(const IndexHit&, const IndexHit&) = default;
};

struct CollectionUsage {
  std::int64_t records = 0;
  std::int64_t bytes = 0;  // the sum of the records' compact JSON lengths
  friend bool operator==(const CollectionUsage&, const CollectionUsage&) = default;
};

struct CollectionUsageEntry {
  std::string collection_id;
  CollectionUsage usage;
  friend bool operator==(const CollectionUsageEntry&, const CollectionUsageEntry&) = default;
};

// A record that names a person, and how.
struct UserRecordRef {
  std::string workspace_id;
  std::string collection_id;
  std::string record_id;
  std::string role;
  friend bool operator==(const UserRecordRef&, const UserRecordRef&) = default;
};

// The record that holds one key value of a collection.
struct RecordKeyClaim {
  std::string key;
  std::string record_id;
  Instant claimed_at;  // when claimed or last handed over
  friend bool operator==(const RecordKeyClaim&, const RecordKeyClaim&) = default;
};

struct IndexRebuild {
  std::uint64_t added = 0;
  std::uint64_t removed = 0;
  friend bool operator==(const IndexRebuild&, const IndexRebuild&) = default;
};

class RecordStore {
 public:
  virtual ~RecordStore() = default;

  [[nodiscard]] virtual StoreResult<std::optional<StoredRecord>> get_record(const CollectionKey& key,
                                                                            const std::string& id) = 0;
  // In the order of `ids`, skipping ids without a record (an id given twice comes twice).
  [[nodiscard]] virtual StoreResult<std::vector<StoredRecord>> get_records(const CollectionKey& key,
                                                                           std::span<const std::string> ids) = 0;
  // The records whose id's CRC-32 modulo 16 is `shard`, by id, strictly after `after`.
  [[nodiscard]] virtual StoreResult<std::vector<StoredRecord>> list_shard_records(
      const CollectionKey& key, std::uint32_t shard, const std::optional<std::string>& after, std::uint32_t limit) = 0;
  // True when refused: a create of a taken key, or an update or delete of a record that is gone or
  // whose stored revision is not current's. A refused write changes nothing.
  [[nodiscard]] virtual StoreResult<bool> write_record(const RecordWrite& write,
                                                       std::span<const OutboxEvent> events) = 0;
  // Applies the index work of writes made while index upkeep was deferred; answers how many.
  [[nodiscard]] virtual StoreResult<std::uint64_t> flush_record_index() = 0;
  [[nodiscard]] virtual StoreResult<std::vector<IndexHit>> scan_record_index(const CollectionKey& key,
                                                                             const IndexScan& scan) = 0;
  // The space's collections that were written or adjusted, by collection id.
  [[nodiscard]] virtual StoreResult<std::vector<CollectionUsageEntry>> list_collection_usage(
      const std::string& organisation_id, const std::string& workspace_id) = 0;
  [[nodiscard]] virtual StoreResult<void> adjust_collection_usage(const CollectionKey& key, std::int64_t records,
                                                                  std::int64_t bytes) = 0;
  // The record's comments by comment id.
  [[nodiscard]] virtual StoreResult<std::vector<StoredComment>> list_record_comments(const CollectionKey& key,
                                                                                     const std::string& record_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_record_comment(const StoredComment& comment,
                                                             std::span<const OutboxEvent> events) = 0;
  // By space, collection, record and role.
  [[nodiscard]] virtual StoreResult<std::vector<UserRecordRef>> list_user_records(const std::string& organisation_id,
                                                                                  const std::string& user_id) = 0;
  // Drops the person from the people index; the records themselves stay as they are.
  [[nodiscard]] virtual StoreResult<void> erase_user_records(const std::string& organisation_id,
                                                             const std::string& user_id) = 0;
  // Deletes up to `limit` records with everything kept with them; the call that finds none left
  // also drops the collection's usage, key claims and pending comment writes. A limit of 0 deletes
  // nothing.
  [[nodiscard]] virtual StoreResult<std::uint64_t> delete_records(const CollectionKey& key, std::uint32_t limit) = 0;
  [[nodiscard]] virtual StoreResult<void> mark_collection_due(const CollectionKey& key, Instant at) = 0;
  // The collections marked due at or before `at`.
  [[nodiscard]] virtual StoreResult<std::vector<CollectionKey>> list_due_collections(Instant at) = 0;
  [[nodiscard]] virtual StoreResult<void> clear_collection_due(const CollectionKey& key) = 0;
  // Get or insert: answers the claim now held, which names another record when the value is taken.
  [[nodiscard]] virtual StoreResult<RecordKeyClaim> claim_record_key(const CollectionKey& key, const std::string& value,
                                                                     const std::string& record_id, Instant at) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<RecordKeyClaim>> get_record_key(const CollectionKey& key,
                                                                                  const std::string& value) = 0;
  [[nodiscard]] virtual StoreResult<std::vector<RecordKeyClaim>> list_record_keys(const CollectionKey& key) = 0;
  // True when `to_record_id` holds the value afterwards (handed over, or held already).
  [[nodiscard]] virtual StoreResult<bool> move_record_key(const CollectionKey& key, const std::string& value,
                                                          const std::string& from_record_id,
                                                          const std::string& to_record_id, Instant at) = 0;
  [[nodiscard]] virtual StoreResult<void> release_record_key(const CollectionKey& key, const std::string& value,
                                                             const std::string& record_id) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_record_keys(const CollectionKey& key) = 0;
  // Every collection that was written or adjusted and not purged since.
  [[nodiscard]] virtual StoreResult<std::vector<CollectionKey>> list_record_collections() = 0;
  // Brings the index of the named fields in line with the records' stored index entries.
  [[nodiscard]] virtual StoreResult<IndexRebuild> rebuild_record_index(const CollectionKey& key,
                                                                       std::span<const std::string> fields) = 0;
};

}  // namespace ruk::store
