// GitHub record sources, their linked people, comment write-backs and GitHub webhooks: the store
// interface. Implementations are shared by every handler thread: each operation is safe to call
// from any thread and completes before it returns.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/record_source_records.hpp"
#include "ruk/core/store/records/stored_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class RecordSourceStore {
 public:
  virtual ~RecordSourceStore() = default;

  [[nodiscard]] virtual StoreResult<std::optional<RecordSourceRecord>> get_record_source(
      const CollectionKey& key, const std::string& source_id) = 0;
  // A guarded upsert; true when refused. It goes ahead when the stored record equals the given one,
  // or the expected revision is the stored one; or, with nothing stored, when none is expected (an
  // expected revision of 0 counts as none).
  [[nodiscard]] virtual StoreResult<bool> put_record_source(const RecordSourceRecord& source,
                                                            std::optional<std::uint64_t> expected_revision,
                                                            std::span<const OutboxEvent> events) = 0;
  // The source and its people links; the events are appended either way.
  [[nodiscard]] virtual StoreResult<void> delete_record_source(const CollectionKey& key,
                                                               const std::string& source_id,
                                                               std::span<const OutboxEvent> events) = 0;
  // Of every organisation and space, in key order.
  [[nodiscard]] virtual StoreResult<std::vector<RecordSourceKey>> list_record_source_keys() = 0;
  // GitHub login to the linked person's id; empty when none was put.
  [[nodiscard]] virtual StoreResult<std::map<std::string, std::string>> get_source_people(
      const CollectionKey& key, const std::string& source_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_source_people(const CollectionKey& key, const std::string& source_id,
                                                            const std::map<std::string, std::string>& people,
                                                            std::span<const OutboxEvent> events) = 0;
  // Ends a comment's pending write and stores the written comment, together.
  [[nodiscard]] virtual StoreResult<void> finish_comment_write(const StoredComment& comment,
                                                               std::span<const OutboxEvent> events) = 0;
  // By record, then comment.
  [[nodiscard]] virtual StoreResult<std::vector<PendingCommentWrite>> list_pending_comment_writes(
      const CollectionKey& key) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<GithubWebhookRecord>> get_github_webhook(const std::string& id) = 0;
  // By id.
  [[nodiscard]] virtual StoreResult<std::vector<GithubWebhookRecord>> list_github_webhooks(
      const std::string& organisation_id, const std::string& workspace_id) = 0;
  // As put_record_source, on the webhook's id and revision.
  [[nodiscard]] virtual StoreResult<bool> put_github_webhook(const GithubWebhookRecord& webhook,
                                                             std::optional<std::uint64_t> expected_revision,
                                                             std::span<const OutboxEvent> events) = 0;
  // The events are appended either way; the deliveries recorded for it stay.
  [[nodiscard]] virtual StoreResult<void> delete_github_webhook(const std::string& id,
                                                                std::span<const OutboxEvent> events) = 0;
  // True for the one call that recorded the delivery.
  [[nodiscard]] virtual StoreResult<bool> record_webhook_delivery(const std::string& webhook_id,
                                                                  const std::string& delivery_id,
                                                                  Instant received_at) = 0;
};

}  // namespace ruk::store
