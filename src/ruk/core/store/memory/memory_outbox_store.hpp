// The memory store's outbox, processed-event marks and named leases. Published events and marks
// are kept for the life of the state; only leases expire. Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/lease_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/processed_event_store.hpp"

namespace ruk::store::memory {

struct LeaseState;

class MemoryOutboxStore final : public OutboxStore {
 public:
  explicit MemoryOutboxStore(std::shared_ptr<MemoryStore> store) : store_(std::move(store)) {}

  StoreResult<void> append_outbox(std::span<const OutboxEvent> events) override;
  StoreResult<void> mark_outbox_published(const std::string& event_id, Ttl retention) override;
  // The page is cut before published events are dropped, so it may hold fewer than `limit` events
  // while the next position still points on.
  StoreResult<OutboxPage> list_unpublished_outbox(std::int32_t shard, const std::optional<std::string>& after,
                                                  Instant created_before, std::uint64_t limit) override;

 private:
  std::shared_ptr<MemoryStore> store_;
};

class MemoryProcessedEventStore final : public ProcessedEventStore {
 public:
  explicit MemoryProcessedEventStore(std::shared_ptr<MemoryStore> store) : store_(std::move(store)) {}

  StoreResult<bool> is_event_processed(const std::string& consumer, const std::string& event_id) override;
  StoreResult<void> mark_event_processed(const std::string& consumer, const std::string& event_id,
                                         Ttl retention) override;

 private:
  std::shared_ptr<MemoryStore> store_;
};

class MemoryLeaseStore final : public LeaseStore {
 public:
  explicit MemoryLeaseStore(const std::shared_ptr<MemoryStore>& store);

  // A time to live too long to hold saturates at the latest instant.
  StoreResult<bool> acquire_lease(const std::string& name, const std::string& holder, Ttl ttl) override;
  StoreResult<void> release_lease(const std::string& name, const std::string& holder) override;

 private:
  Area<LeaseState> state_;
};

}  // namespace ruk::store::memory
