#include "ruk/core/store/memory/memory_store.hpp"

#include <algorithm>
#include <vector>

#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/monotonic_clock.hpp"

namespace ruk::store::memory {

MemoryClocks MemoryClocks::system() {
  return MemoryClocks{std::make_shared<SystemClock>(), std::make_shared<MonotonicClock>()};
}

std::shared_ptr<MemoryStore> MemoryStore::create(MemoryClocks clocks) {
  return std::make_shared<MemoryStore>(std::move(clocks));
}

Stores MemoryStore::new_stores(MemoryClocks clocks) { return create(std::move(clocks))->stores(); }

Stores MemoryStore::stores() { return memory_bundle(shared_from_this()); }

void LockedStore::append_outbox(std::span<const OutboxEvent> events) {
  for (const auto& event : events)
    if (event.email) outbox_.pending_emails.insert_or_assign(event.email->id, event.email->sealed);
  for (const auto& event : events) outbox_.events.push_back(OutboxEntry{event, false});
}

void LockedStore::append_new_outbox(std::span<const OutboxEvent> events) {
  std::vector<OutboxEvent> fresh;
  for (const auto& event : events) {
    const bool known = std::any_of(outbox_.events.begin(), outbox_.events.end(),
                                   [&](const OutboxEntry& entry) { return entry.event.id == event.id; });
    if (!known) fresh.push_back(event);
  }
  append_outbox(fresh);
}

}  // namespace ruk::store::memory
