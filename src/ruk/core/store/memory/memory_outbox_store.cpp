#include "ruk/core/store/memory/memory_outbox_store.hpp"

#include <algorithm>

#include "ruk/core/store/memory/state/lease_state.hpp"

namespace ruk::store::memory {

MemoryLeaseStore::MemoryLeaseStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<LeaseState>()) {}

StoreResult<void> MemoryOutboxStore::append_outbox(std::span<const OutboxEvent> events) {
  store_->locked([&](LockedStore& lock) { lock.append_outbox(events); });
  return {};
}

StoreResult<void> MemoryOutboxStore::mark_outbox_published(const std::string& event_id, Ttl retention) {
  const Instant now = store_->now_utc();
  store_->locked([&](LockedStore& lock) {
    auto& events = lock.outbox().events;
    for (auto& entry : events) {
      if (entry.event.id != event_id || entry.published) continue;
      entry.published = true;
      entry.forget_after = expiry_after(now, retention);
    }
    // Only entries already published go, once their retention has passed; nothing unpublished is lost.
    std::erase_if(events, [&](const OutboxEntry& entry) { return entry.published && entry.forget_after < now; });
  });
  return {};
}

StoreResult<OutboxPage> MemoryOutboxStore::list_unpublished_outbox(std::int32_t shard,
                                                                   const std::optional<std::string>& after,
                                                                   Instant created_before, std::uint64_t limit) {
  return store_->locked([&](LockedStore& lock) {
    std::vector<const OutboxEntry*> taken;
    for (const auto& entry : lock.outbox().events) {
      const auto& event = entry.event;
      if (event.shard != shard || event.created_at >= created_before) continue;
      if (after && event.id <= *after) continue;
      taken.push_back(&entry);
    }
    std::stable_sort(taken.begin(), taken.end(),
                     [](const OutboxEntry* a, const OutboxEntry* b) { return a->event.id < b->event.id; });
    OutboxPage page;
    if (taken.size() >= limit) {
      taken.resize(limit);
      if (limit > 0) page.next_after = taken.back()->event.id;
    }
    for (const OutboxEntry* entry : taken)
      if (!entry->published) page.events.push_back(entry->event);
    return page;
  });
}

StoreResult<bool> MemoryProcessedEventStore::is_event_processed(const std::string& consumer,
                                                                const std::string& event_id) {
  return store_->locked(
      [&](LockedStore& lock) { return lock.outbox().processed_events.contains(std::pair(consumer, event_id)); });
}

StoreResult<void> MemoryProcessedEventStore::mark_event_processed(const std::string& consumer,
                                                                  const std::string& event_id, Ttl /*retention*/) {
  store_->locked([&](LockedStore& lock) { lock.outbox().processed_events.emplace(consumer, event_id); });
  return {};
}

StoreResult<bool> MemoryLeaseStore::acquire_lease(const std::string& name, const std::string& holder, Ttl ttl) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](LeaseState& state) {
    auto& leases = state.leases;
    auto found = leases.find(name);
    if (found != leases.end() && found->second.holder != holder && found->second.expires_at > now) return false;
    leases.insert_or_assign(name, Lease{holder, expiry_after(now, ttl)});
    return true;
  });
}

StoreResult<void> MemoryLeaseStore::release_lease(const std::string& name, const std::string& holder) {
  state_.locked([&](LeaseState& state) {
    auto found = state.leases.find(name);
    if (found != state.leases.end() && found->second.holder == holder) state.leases.erase(found);
  });
  return {};
}

}  // namespace ruk::store::memory
