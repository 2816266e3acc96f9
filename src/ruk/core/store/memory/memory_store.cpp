#include "ruk/core/store/memory/memory_store.hpp"

#include <algorithm>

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

void memory_append_outbox(MemoryState& state, std::span<const OutboxEvent> events) {
  for (const auto& event : events)
    if (event.email) state.outbox.pending_emails.insert_or_assign(event.email->id, event.email->sealed);
  for (const auto& event : events) state.outbox.outbox.push_back(OutboxEntry{event, false});
}

}  // namespace ruk::store::memory

namespace ruk::store::memory {

void memory_append_new_outbox(MemoryState& state, std::span<const OutboxEvent> events) {
  std::vector<OutboxEvent> fresh;
  for (const auto& event : events) {
    const auto& outbox = state.outbox.outbox;
    const bool known = std::any_of(outbox.begin(), outbox.end(),
                                   [&](const OutboxEntry& entry) { return entry.event.id == event.id; });
    if (!known) fresh.push_back(event);
  }
  memory_append_outbox(state, fresh);
}

}  // namespace ruk::store::memory
