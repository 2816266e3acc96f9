// The memory store's records of collections: records with their record and people indexes,
// comments, key claims, usage counters and due marks. Safe from any thread (the store's mutex).
#pragma once

#include <memory>
#include <string_view>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/record_store.hpp"

namespace ruk::store::memory {

struct RecordState;

class MemoryRecordStore final : public RecordStore {
 public:
  explicit MemoryRecordStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<StoredRecord>> get_record(const CollectionKey& key, const std::string& id) override;
  StoreResult<std::vector<StoredRecord>> get_records(const CollectionKey& key,
                                                     std::span<const std::string> ids) override;
  StoreResult<std::vector<StoredRecord>> list_shard_records(const CollectionKey& key, std::uint32_t shard,
                                                            const std::optional<std::string>& after,
                                                            std::uint32_t limit) override;
  StoreResult<bool> write_record(const RecordWrite& write, std::span<const OutboxEvent> events) override;
  StoreResult<std::uint64_t> flush_record_index() override;
  StoreResult<std::vector<IndexHit>> scan_record_index(const CollectionKey& key, const IndexScan& scan) override;
  StoreResult<std::vector<CollectionUsageEntry>> list_collection_usage(const std::string& organisation_id,
                                                                       const std::string& workspace_id) override;
  StoreResult<void> adjust_collection_usage(const CollectionKey& key, std::int64_t records,
                                            std::int64_t bytes) override;
  StoreResult<std::vector<StoredComment>> list_record_comments(const CollectionKey& key,
                                                               const std::string& record_id) override;
  StoreResult<void> put_record_comment(const StoredComment& comment, std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<UserRecordRef>> list_user_records(const std::string& organisation_id,
                                                            const std::string& user_id) override;
  StoreResult<void> erase_user_records(const std::string& organisation_id, const std::string& user_id) override;
  StoreResult<std::uint64_t> delete_records(const CollectionKey& key, std::uint32_t limit) override;
  StoreResult<void> mark_collection_due(const CollectionKey& key, Instant at) override;
  StoreResult<std::vector<CollectionKey>> list_due_collections(Instant at) override;
  StoreResult<void> clear_collection_due(const CollectionKey& key) override;
  StoreResult<RecordKeyClaim> claim_record_key(const CollectionKey& key, const std::string& value,
                                               const std::string& record_id, Instant at) override;
  StoreResult<std::optional<RecordKeyClaim>> get_record_key(const CollectionKey& key,
                                                            const std::string& value) override;
  StoreResult<std::vector<RecordKeyClaim>> list_record_keys(const CollectionKey& key) override;
  StoreResult<bool> move_record_key(const CollectionKey& key, const std::string& value,
                                    const std::string& from_record_id, const std::string& to_record_id,
                                    Instant at) override;
  StoreResult<void> release_record_key(const CollectionKey& key, const std::string& value,
                                       const std::string& record_id) override;
  StoreResult<void> delete_record_keys(const CollectionKey& key) override;
  StoreResult<std::vector<CollectionKey>> list_record_collections() override;
  StoreResult<IndexRebuild> rebuild_record_index(const CollectionKey& key,
                                                 std::span<const std::string> fields) override;

 private:
  Area<RecordState> state_;
};

// Stores a comment in the record area's comment map (replacing one with its id), as both the
// record area and the record-source area do. Runs under the store's lock.
void store_record_comment(RecordState& state, const StoredComment& comment);

// The shard of a record id: its CRC-32 (zlib's) modulo 16.
[[nodiscard]] std::uint32_t record_shard(std::string_view id);

}  // namespace ruk::store::memory
