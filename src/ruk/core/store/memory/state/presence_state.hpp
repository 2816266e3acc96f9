// Presence reports, release gates and the chat integrations' collections of the memory store's
// state. Guarded by the store's mutex.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/chat_records.hpp"
#include "ruk/core/store/records/presence_entry.hpp"
#include "ruk/core/store/records/release_gate_records.hpp"

namespace ruk::store::memory {

struct StoredPresence {
  PresenceEntry entry;
  Instant expires_at;  // on the monotonic clock
};

struct PresenceState {
  // (organisation, user, client)
  std::map<std::tuple<std::string, std::string, std::string>, StoredPresence> entries;
  std::set<std::pair<std::string, std::string>> hidden;  // (organisation, user)
};

struct StoredGateInstance {
  ReleaseGateInstance instance;
  Instant expires_at;
};

struct ReleaseGateState {
  std::map<std::pair<ReleaseGateService, std::string>, StoredGateInstance> instances;
  std::map<std::int32_t, ReleaseGateMark> marks;
};

struct ChatState {
  // organisation -> id -> record; an organisation's inner map stays once created
  std::map<std::string, std::map<std::string, ChatInstallationRecord>> installations;
  std::map<std::string, PlatformWorkspaceClaim> workspace_claims;
  std::map<std::string, std::map<std::string, ChatLinkRecord>> links;
  std::map<std::string, PlatformUserClaim> user_claims;
  std::map<std::string, ChatRequestRecord> requests;
  std::set<std::string> used_requests;
  std::map<std::pair<std::string, std::string>, ChatPlatformUserRecord> platform_users;
  std::map<std::pair<std::string, std::string>, Instant> link_cutoffs;
  std::map<std::string, std::map<std::string, ChatBindingRecord>> bindings;
  std::map<std::string, PlatformChannelClaim> channel_claims;
  std::map<std::string, PlatformThreadClaim> thread_claims;
  std::set<std::string> inbound_events;
};

}  // namespace ruk::store::memory
