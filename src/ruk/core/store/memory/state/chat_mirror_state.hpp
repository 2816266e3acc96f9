// The chat mirror's collections of the memory store's state: mirrored messages, threads, rosters,
// hidden messages, once-only prompts, placeholders and their side tables. Guarded by the store's mutex.
#pragma once

#include <future>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/chat_mirror_records.hpp"

namespace ruk::store::memory {

struct StoredPlaceholderLease {
  std::string holder;
  Instant expires_at;
};

// Tests only: the next erasure of placeholder messages announces that it started and then waits,
// without the lock, until it is let go on (or the test drops its end).
struct ErasurePause {
  std::promise<void> started;
  std::future<void> resume;
};

struct ChatMirrorState {
  std::map<std::string, MirrorMessageRecord> messages;  // by platform message key
  // (organisation, conversation)
  std::map<std::pair<std::string, std::string>, MirrorThreadRecord> threads;
  // (organisation, binding, platform user)
  std::map<std::tuple<std::string, std::string, std::string>, PlatformMemberRecord> members;
  // (organisation, conversation, platform message key) -> platform user
  std::map<std::tuple<std::string, std::string, std::string>, std::string> hidden;
  std::set<std::pair<std::string, std::string>> prompts;  // (thread key, platform user)
  // (organisation, placeholder)
  std::map<std::pair<std::string, std::string>, PlaceholderRecord> placeholders;
  // (organisation, placeholder, conversation, message) -> indexed at
  std::map<std::tuple<std::string, std::string, std::string, std::string>, Instant> placeholder_messages;
  std::map<std::pair<std::string, std::string>, PlaceholderErasure> erasures;  // (organisation, placeholder)
  // (organisation, conversation)
  std::map<std::pair<std::string, std::string>, StoredPlaceholderLease> leases;
  std::set<std::tuple<std::string, std::string, std::string>> user_placeholders;  // (organisation, user, placeholder)
  std::optional<ErasurePause> erasure_pause;  // one-shot; armed only by tests
};

}  // namespace ruk::store::memory
