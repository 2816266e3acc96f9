// The outbox every change appends its events to, the sealed e-mails those events carry, and the
// processed-event marks. Kept by the memory store itself rather than by one area, since every
// area's changes append to it; reached only under the store's lock.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ruk/core/store/records/outbox_event.hpp"

namespace ruk::store::memory {

struct OutboxEntry {
  OutboxEvent event;
  bool published = false;
  Instant forget_after = Instant::max();  // once published: when the entry may be dropped
};

struct OutboxState {
  std::vector<OutboxEntry> events;  // append order; published entries are dropped after their retention
  std::map<std::string, std::string> pending_emails;               // e-mail id -> sealed text
  std::set<std::pair<std::string, std::string>> processed_events;  // (consumer, event id)
};

}  // namespace ruk::store::memory
