// The outbox, processed-event marks, leases and pending e-mails of the memory store's state.
// Guarded by the store's mutex.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::store::memory {

struct OutboxEntry {
  OutboxEvent event;
  bool published = false;
  Instant forget_after = Instant::max();  // once published: when the entry may be dropped
};

struct Lease {
  std::string holder;
  Instant expires_at;
};

struct OutboxState {
  std::vector<OutboxEntry> outbox;  // append order; published entries are dropped after their retention
  std::map<std::string, std::string> pending_emails;                 // e-mail id -> sealed text
  std::set<std::pair<std::string, std::string>> processed_events;    // (consumer, event id)
  std::map<std::string, Lease> leases;                               // by name
};

}  // namespace ruk::store::memory
