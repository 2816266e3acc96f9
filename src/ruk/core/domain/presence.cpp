#include "ruk/core/domain/presence.hpp"

#include <algorithm>

#include "ruk/core/events/live_event_bus.hpp"
#include "ruk/core/store/presence_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain {

std::uint64_t PresenceListCache::generation() const {
  std::lock_guard lock(mutex_);
  return generation_;
}

std::optional<std::vector<MemberPresence>> PresenceListCache::cached(const std::string& organisation_id,
                                                                     const std::string& workspace_id,
                                                                     Instant now) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find({organisation_id, workspace_id});
  if (it == entries_.end()) return std::nullopt;
  if (it->second.computed_at > now || now - it->second.computed_at < kFreshFor) return it->second.items;
  return std::nullopt;
}

void PresenceListCache::store(const std::string& organisation_id, const std::string& workspace_id,
                              std::vector<std::string> member_user_ids, std::vector<MemberPresence> items,
                              Instant computed_at, std::uint64_t generation_read) {
  std::lock_guard lock(mutex_);
  if (generation_read != generation_) return;
  if (entries_.size() >= kCapacity) {
    std::erase_if(entries_, [&](const auto& entry) { return computed_at - entry.second.computed_at >= kFreshFor; });
  }
  if (entries_.size() >= kCapacity) {
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.computed_at < b.second.computed_at;
    });
    entries_.erase(oldest);
  }
  entries_.insert_or_assign(Key{organisation_id, workspace_id},
                            Entry{std::move(member_user_ids), std::move(items), computed_at});
}

void PresenceListCache::invalidate(const std::string& organisation_id, const std::string& user_id) {
  std::lock_guard lock(mutex_);
  ++generation_;
  std::erase_if(entries_, [&](const auto& entry) {
    const auto& ids = entry.second.member_user_ids;
    return entry.first.first == organisation_id && std::find(ids.begin(), ids.end(), user_id) != ids.end();
  });
}

store::ClientPresence most_present(const std::vector<store::PresenceEntry>& entries) {
  store::ClientPresence most = store::ClientPresence::kOffline;
  for (const auto& entry : entries) most = std::max(most, entry.state);
  return most;
}

void drop_client_entries(std::vector<store::PresenceEntry>& entries, const std::string& client_id) {
  std::erase_if(entries, [&](const store::PresenceEntry& entry) { return entry.client_id == client_id; });
}

SpaceResult<void> clear_user_presence(const SpaceServices& services, const std::string& organisation_id,
                                      const std::string& user_id) {
  const auto entries =
      RUK_TRY(from_store(services.stores.presence_store->list_user_presence(organisation_id, user_id)));
  RUK_CHECK(from_store(services.stores.presence_store->clear_presence(organisation_id, user_id)));
  if (services.presence_lists) services.presence_lists->invalidate(organisation_id, user_id);
  if (!entries.empty()) announce_presence_change(services, organisation_id, user_id);
  return {};
}

SpaceResult<void> record_presence_heartbeat(const SpaceServices& services, const std::string& organisation_id,
                                            const std::string& user_id, const std::string& client_id,
                                            store::ClientPresence state) {
  store::PresenceStore& presence = *services.stores.presence_store;
  if (RUK_TRY(from_store(presence.is_presence_hidden(organisation_id, user_id)))) {
    return clear_user_presence(services, organisation_id, user_id);
  }
  auto entries = RUK_TRY(from_store(presence.list_user_presence(organisation_id, user_id)));
  const store::ClientPresence before = most_present(entries);
  drop_client_entries(entries, client_id);
  if (state == store::ClientPresence::kOffline) {
    RUK_CHECK(from_store(presence.remove_client_presence(organisation_id, user_id, client_id)));
  } else {
    const store::PresenceEntry entry{organisation_id, user_id, client_id, state};
    RUK_CHECK(from_store(presence.set_presence(entry)));
    // The person may have started hiding while this was stored.
    if (RUK_TRY(from_store(presence.is_presence_hidden(organisation_id, user_id)))) {
      return clear_user_presence(services, organisation_id, user_id);
    }
    entries.push_back(entry);
  }
  const store::ClientPresence after = most_present(entries);
  if (before != after && services.presence_lists) services.presence_lists->invalidate(organisation_id, user_id);
  if ((before == store::ClientPresence::kOffline) != (after == store::ClientPresence::kOffline)) {
    announce_presence_change(services, organisation_id, user_id);
  }
  return {};
}

void announce_presence_change(const SpaceServices& services, const std::string& organisation_id,
                              const std::string& user_id) {
  if (!services.live) return;
  auto memberships = services.stores.workspace_store->list_user_memberships(organisation_id, user_id);
  if (!memberships) return;
  for (const auto& membership : *memberships) {
    services.live->publish_subject(organisation_id, membership.workspace_id, events::LiveHintKind::presence);
  }
}

}  // namespace ruk::domain
