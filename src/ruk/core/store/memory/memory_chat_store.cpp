#include "ruk/core/store/memory/memory_chat_store.hpp"

#include "ruk/core/store/memory/state/chat_state.hpp"

namespace ruk::store::memory {

namespace {

// The holder rule shared by the workspace, user and channel claims.
template <class Claim, class HolderOf>
std::optional<Claim> claim_key(std::map<std::string, Claim>& claims, const std::string& key, const Claim& claim,
                               HolderOf holder_of) {
  auto found = claims.find(key);
  if (found != claims.end() && holder_of(found->second) != holder_of(claim)) return found->second;
  claims.insert_or_assign(key, claim);
  return std::nullopt;
}

template <class Claim, class HolderOf>
void release_key(std::map<std::string, Claim>& claims, const std::string& key, const std::string& holder,
                 HolderOf holder_of) {
  auto found = claims.find(key);
  if (found != claims.end() && holder_of(found->second) == holder) claims.erase(found);
}

template <class Value>
std::optional<Value> find_copy(const std::map<std::string, Value>& map, const std::string& key) {
  auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

template <class Record>
std::optional<Record> find_nested(const std::map<std::string, std::map<std::string, Record>>& map,
                                  const std::string& organisation_id, const std::string& id) {
  auto org = map.find(organisation_id);
  if (org == map.end()) return std::nullopt;
  return find_copy(org->second, id);
}

template <class Record>
std::vector<Record> list_nested(const std::map<std::string, std::map<std::string, Record>>& map,
                                const std::string& organisation_id) {
  std::vector<Record> out;
  auto org = map.find(organisation_id);
  if (org == map.end()) return out;
  for (const auto& [id, record] : org->second) out.push_back(record);
  return out;
}

template <class Record>
void erase_nested(std::map<std::string, std::map<std::string, Record>>& map, const std::string& organisation_id,
                  const std::string& id) {
  auto org = map.find(organisation_id);
  if (org != map.end()) org->second.erase(id);  // the organisation's inner map stays
}

const auto installation_of = [](const PlatformWorkspaceClaim& c) -> const std::string& { return c.installation_id; };
const auto link_of = [](const PlatformUserClaim& c) -> const std::string& { return c.link_id; };
const auto binding_of = [](const PlatformChannelClaim& c) -> const std::string& { return c.binding_id; };

}  // namespace

MemoryChatStore::MemoryChatStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<ChatState>()) {}

StoreResult<std::optional<PlatformWorkspaceClaim>> MemoryChatStore::claim_platform_workspace(
    const std::string& key, const PlatformWorkspaceClaim& claim) {
  return state_.locked([&](ChatState& s) { return claim_key(s.workspace_claims, key, claim, installation_of); });
}

StoreResult<void> MemoryChatStore::release_platform_workspace(const std::string& key,
                                                              const std::string& installation_id) {
  state_.locked([&](ChatState& s) { release_key(s.workspace_claims, key, installation_id, installation_of); });
  return {};
}

StoreResult<std::optional<PlatformWorkspaceClaim>> MemoryChatStore::get_platform_workspace_claim(
    const std::string& key) {
  return state_.locked([&](ChatState& s) { return find_copy(s.workspace_claims, key); });
}

StoreResult<void> MemoryChatStore::put_installation(const ChatInstallationRecord& record,
                                                    std::span<const OutboxEvent> events) {
  state_.locked([&](ChatState& s, LockedStore& lock) {
    s.installations[record.organisation_id].insert_or_assign(record.id, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<ChatInstallationRecord>> MemoryChatStore::update_installation(
    const std::string& organisation_id, const std::string& installation_id,
    const std::function<bool(ChatInstallationRecord&)>& change, std::span<const OutboxEvent> events) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](ChatState& s, LockedStore& lock) -> std::optional<ChatInstallationRecord> {
    auto org = s.installations.find(organisation_id);
    if (org == s.installations.end()) return std::nullopt;
    auto found = org->second.find(installation_id);
    if (found == org->second.end()) return std::nullopt;
    ChatInstallationRecord copy = found->second;
    if (change(copy)) {
      copy.updated_at = now;
      found->second = copy;
      lock.append_outbox(events);
    }
    return copy;
  });
}

StoreResult<bool> MemoryChatStore::set_teams_app_version(const std::string& organisation_id,
                                                         const std::string& installation_id,
                                                         const std::optional<std::string>& version,
                                                         std::span<const OutboxEvent> events) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](ChatState& s, LockedStore& lock) {
    lock.append_outbox(events);
    auto org = s.installations.find(organisation_id);
    if (org == s.installations.end()) return false;
    auto found = org->second.find(installation_id);
    if (found == org->second.end()) return false;
    if (version) {
      found->second.teams_app_version = *version;
      found->second.updated_at = now;
    }
    return true;
  });
}

StoreResult<void> MemoryChatStore::delete_installation(const ChatInstallationRecord& record,
                                                       std::span<const OutboxEvent> events) {
  state_.locked([&](ChatState& s, LockedStore& lock) {
    erase_nested(s.installations, record.organisation_id, record.id);
    release_key(s.workspace_claims, platform_key(record.platform, record.platform_workspace_id), record.id,
                installation_of);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<ChatInstallationRecord>> MemoryChatStore::get_installation_of_organisation(
    const std::string& organisation_id, const std::string& installation_id) {
  return state_.locked([&](ChatState& s) { return find_nested(s.installations, organisation_id, installation_id); });
}

StoreResult<std::vector<ChatInstallationRecord>> MemoryChatStore::list_organisation_installations(
    const std::string& organisation_id) {
  return state_.locked([&](ChatState& s) { return list_nested(s.installations, organisation_id); });
}

StoreResult<std::optional<PlatformUserClaim>> MemoryChatStore::claim_platform_user(const std::string& key,
                                                                                   const PlatformUserClaim& claim) {
  return state_.locked([&](ChatState& s) { return claim_key(s.user_claims, key, claim, link_of); });
}

StoreResult<void> MemoryChatStore::release_platform_user(const std::string& key, const std::string& link_id) {
  state_.locked([&](ChatState& s) { release_key(s.user_claims, key, link_id, link_of); });
  return {};
}

StoreResult<std::optional<PlatformUserClaim>> MemoryChatStore::get_platform_user_claim(const std::string& key) {
  return state_.locked([&](ChatState& s) { return find_copy(s.user_claims, key); });
}

StoreResult<void> MemoryChatStore::put_user_link(const ChatLinkRecord& record, std::span<const OutboxEvent> events) {
  state_.locked([&](ChatState& s, LockedStore& lock) {
    s.links[record.organisation_id].insert_or_assign(record.id, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryChatStore::delete_user_link(const ChatLinkRecord& record,
                                                    std::span<const OutboxEvent> events) {
  state_.locked([&](ChatState& s, LockedStore& lock) {
    erase_nested(s.links, record.organisation_id, record.id);
    release_key(s.user_claims,
                platform_key(record.platform, record.platform_workspace_id, record.platform_user_id), record.id,
                link_of);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<ChatLinkRecord>> MemoryChatStore::get_user_link(const std::string& organisation_id,
                                                                          const std::string& link_id) {
  return state_.locked([&](ChatState& s) { return find_nested(s.links, organisation_id, link_id); });
}

StoreResult<std::vector<ChatLinkRecord>> MemoryChatStore::list_user_links(const std::string& organisation_id) {
  return state_.locked([&](ChatState& s) { return list_nested(s.links, organisation_id); });
}

StoreResult<void> MemoryChatStore::put_chat_request(const ChatRequestRecord& record) {
  state_.locked([&](ChatState& s) { s.requests.insert_or_assign(record.id, record); });
  return {};
}

StoreResult<std::optional<ChatRequestRecord>> MemoryChatStore::get_chat_request(const std::string& id) {
  return state_.locked([&](ChatState& s) {
    auto request = find_copy(s.requests, id);
    if (request && s.used_requests.contains(id)) request->used = true;
    return request;
  });
}

StoreResult<bool> MemoryChatStore::mark_chat_request_used(const std::string& id) {
  return state_.locked([&](ChatState& s) {
    if (!s.requests.contains(id)) return false;
    return s.used_requests.insert(id).second;
  });
}

StoreResult<std::optional<PlatformChannelClaim>> MemoryChatStore::claim_platform_channel(
    const std::string& key, const PlatformChannelClaim& claim) {
  return state_.locked([&](ChatState& s) { return claim_key(s.channel_claims, key, claim, binding_of); });
}

StoreResult<void> MemoryChatStore::release_platform_channel(const std::string& key, const std::string& binding_id) {
  state_.locked([&](ChatState& s) { release_key(s.channel_claims, key, binding_id, binding_of); });
  return {};
}

StoreResult<std::optional<PlatformChannelClaim>> MemoryChatStore::get_platform_channel_claim(const std::string& key) {
  return state_.locked([&](ChatState& s) { return find_copy(s.channel_claims, key); });
}

StoreResult<void> MemoryChatStore::put_channel_binding(const ChatBindingRecord& record,
                                                       std::span<const OutboxEvent> events) {
  state_.locked([&](ChatState& s, LockedStore& lock) {
    s.bindings[record.organisation_id].insert_or_assign(record.id, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryChatStore::delete_channel_binding(const ChatBindingRecord& record,
                                                          std::span<const OutboxEvent> events) {
  state_.locked([&](ChatState& s, LockedStore& lock) {
    erase_nested(s.bindings, record.organisation_id, record.id);
    release_key(s.channel_claims, platform_key(record.platform, record.platform_workspace_id, record.channel_id),
                record.id, binding_of);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<ChatBindingRecord>> MemoryChatStore::get_channel_binding(const std::string& organisation_id,
                                                                                   const std::string& binding_id) {
  return state_.locked([&](ChatState& s) { return find_nested(s.bindings, organisation_id, binding_id); });
}

StoreResult<std::vector<ChatBindingRecord>> MemoryChatStore::list_channel_bindings(const std::string& organisation_id) {
  return state_.locked([&](ChatState& s) { return list_nested(s.bindings, organisation_id); });
}

StoreResult<PlatformThreadClaim> MemoryChatStore::claim_platform_thread(const PlatformThreadClaim& claim) {
  return state_.locked(
      [&](ChatState& s) { return s.thread_claims.try_emplace(claim.thread_key, claim).first->second; });
}

StoreResult<std::optional<PlatformThreadClaim>> MemoryChatStore::get_platform_thread_claim(const std::string& key) {
  return state_.locked([&](ChatState& s) { return find_copy(s.thread_claims, key); });
}

StoreResult<void> MemoryChatStore::put_platform_user_record(const ChatPlatformUserRecord& record) {
  state_.locked([&](ChatState& s) {
    s.platform_users.insert_or_assign(std::pair(record.installation_id, record.platform_user_id), record);
  });
  return {};
}

StoreResult<std::optional<ChatPlatformUserRecord>> MemoryChatStore::get_platform_user_record(
    const std::string& installation_id, const std::string& platform_user_id) {
  return state_.locked([&](ChatState& s) -> std::optional<ChatPlatformUserRecord> {
    auto found = s.platform_users.find(std::pair(installation_id, platform_user_id));
    if (found == s.platform_users.end()) return std::nullopt;
    return found->second;
  });
}

StoreResult<void> MemoryChatStore::delete_platform_user_record(const std::string& installation_id,
                                                               const std::string& platform_user_id) {
  state_.locked([&](ChatState& s) { s.platform_users.erase(std::pair(installation_id, platform_user_id)); });
  return {};
}

StoreResult<void> MemoryChatStore::set_user_link_cutoff(const std::string& organisation_id,
                                                        const std::string& user_id, Instant at) {
  state_.locked([&](ChatState& s) { s.link_cutoffs.insert_or_assign(std::pair(organisation_id, user_id), at); });
  return {};
}

StoreResult<std::optional<Instant>> MemoryChatStore::get_user_link_cutoff(const std::string& organisation_id,
                                                                          const std::string& user_id) {
  return state_.locked([&](ChatState& s) -> std::optional<Instant> {
    auto found = s.link_cutoffs.find(std::pair(organisation_id, user_id));
    if (found == s.link_cutoffs.end()) return std::nullopt;
    return found->second;
  });
}

StoreResult<bool> MemoryChatStore::record_inbound_event(const std::string& key) {
  return state_.locked([&](ChatState& s) { return s.inbound_events.insert(key).second; });
}

StoreResult<bool> MemoryChatStore::has_inbound_event(const std::string& key) {
  return state_.locked([&](ChatState& s) { return s.inbound_events.contains(key); });
}

}  // namespace ruk::store::memory
