// The memory store's GitHub record sources: sources and their people links, the comment
// write-backs kept with the records, GitHub webhooks and their deliveries. Safe from any thread
// (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/record_source_store.hpp"

namespace ruk::store::memory {

struct RecordSourceState;
struct RecordState;

class MemoryRecordSourceStore final : public RecordSourceStore {
 public:
  explicit MemoryRecordSourceStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::optional<RecordSourceRecord>> get_record_source(const CollectionKey& key,
                                                                   const std::string& source_id) override;
  StoreResult<bool> put_record_source(const RecordSourceRecord& source, std::optional<std::uint64_t> expected_revision,
                                      std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_record_source(const CollectionKey& key, const std::string& source_id,
                                         std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<RecordSourceKey>> list_record_source_keys() override;
  StoreResult<std::map<std::string, std::string>> get_source_people(const CollectionKey& key,
                                                                    const std::string& source_id) override;
  StoreResult<void> put_source_people(const CollectionKey& key, const std::string& source_id,
                                      const std::map<std::string, std::string>& people,
                                      std::span<const OutboxEvent> events) override;
  StoreResult<void> finish_comment_write(const StoredComment& comment, std::span<const OutboxEvent> events) override;
  StoreResult<std::vector<PendingCommentWrite>> list_pending_comment_writes(const CollectionKey& key) override;
  StoreResult<std::optional<GithubWebhookRecord>> get_github_webhook(const std::string& id) override;
  StoreResult<std::vector<GithubWebhookRecord>> list_github_webhooks(const std::string& organisation_id,
                                                                     const std::string& workspace_id) override;
  StoreResult<bool> put_github_webhook(const GithubWebhookRecord& webhook,
                                       std::optional<std::uint64_t> expected_revision,
                                       std::span<const OutboxEvent> events) override;
  StoreResult<void> delete_github_webhook(const std::string& id, std::span<const OutboxEvent> events) override;
  StoreResult<bool> record_webhook_delivery(const std::string& webhook_id, const std::string& delivery_id,
                                            Instant received_at) override;

 private:
  Area<RecordSourceState> state_;
  Area<RecordState> records_;  // comment write-backs finish in the record area's comments
};

}  // namespace ruk::store::memory
