// The SQLite store's outbox of events (listed shard by shard until published), processed-event
// marks and named leases. Safe from any thread: each operation runs under the database's one lock,
// every write in one transaction.
#pragma once

#include <memory>
#include <utility>

#include "ruk/core/store/lease_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/processed_event_store.hpp"

namespace ruk::store::sqlite {

class SqliteDatabase;

class SqliteOutboxStore final : public OutboxStore {
 public:
  explicit SqliteOutboxStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<void> append_outbox(std::span<const OutboxEvent> events) override;
  StoreResult<void> mark_outbox_published(const std::string& event_id, Ttl retention) override;
  StoreResult<OutboxPage> list_unpublished_outbox(std::int32_t shard, const std::optional<std::string>& after,
                                                  Instant created_before, std::uint64_t limit) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

class SqliteProcessedEventStore final : public ProcessedEventStore {
 public:
  explicit SqliteProcessedEventStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<bool> is_event_processed(const std::string& consumer, const std::string& event_id) override;
  StoreResult<void> mark_event_processed(const std::string& consumer, const std::string& event_id,
                                         Ttl retention) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

class SqliteLeaseStore final : public LeaseStore {
 public:
  explicit SqliteLeaseStore(std::shared_ptr<SqliteDatabase> db) : db_(std::move(db)) {}

  StoreResult<bool> acquire_lease(const std::string& name, const std::string& holder, Ttl ttl) override;
  StoreResult<void> release_lease(const std::string& name, const std::string& holder) override;

 private:
  std::shared_ptr<SqliteDatabase> db_;
};

}  // namespace ruk::store::sqlite
