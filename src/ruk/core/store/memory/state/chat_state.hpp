// The chat integrations' installations, links, requests, bindings and their platform claims in the
// memory store's state. Guarded by the store's lock.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/chat_records.hpp"

namespace ruk::store::memory {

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
