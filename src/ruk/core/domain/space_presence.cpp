#include "ruk/core/domain/space_presence.hpp"

#include <chrono>
#include <unordered_map>
#include <unordered_set>

#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/presence_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain {

namespace {

constexpr std::uint32_t kMemberPage = 100;

}  // namespace

SpaceResult<void> require_people_features(const SpaceServices& services, bool by_api_key) {
  bool open = false;
  if (services.release_gate) open = RUK_TRY(from_store(services.release_gate->release_gate_open()));
  if (!open) return fail(SpaceError::not_found("conversation people"));
  if (by_api_key) {
    return fail(SpaceError::refused(403, "insufficient_scope", "API keys never invite, mention or reach people"));
  }
  return {};
}

SpaceResult<std::vector<MemberPresence>> space_presence_list(const SpaceServices& services,
                                                             const std::string& organisation_id,
                                                             const std::string& workspace_id) {
  PresenceListCache* cache = services.presence_lists.get();
  if (cache) {
    if (auto cached = cache->cached(organisation_id, workspace_id, std::chrono::steady_clock::now())) {
      return std::move(*cached);
    }
  }
  const auto started = std::chrono::steady_clock::now();
  const std::uint64_t generation = cache ? cache->generation() : 0;
  const Instant now = services.now();  // one instant for every do-not-disturb comparison

  // The organisation's presence is read once; members are looked up in memory.
  auto entries = RUK_TRY(from_store(services.stores.presence_store->list_organisation_presence(organisation_id)));
  const auto hidden_ids =
      RUK_TRY(from_store(services.stores.presence_store->list_hidden_presence_users(organisation_id)));
  std::unordered_map<std::string, std::vector<store::PresenceEntry>> by_user;
  for (auto& entry : entries) by_user[entry.user_id].push_back(std::move(entry));
  const std::unordered_set<std::string> hidden(hidden_ids.begin(), hidden_ids.end());

  std::vector<std::string> covered;
  std::vector<MemberPresence> items;
  store::PageRequest page{std::nullopt, kMemberPage};
  while (true) {
    auto members =
        RUK_TRY(from_store(services.stores.workspace_store->list_members(organisation_id, workspace_id, page)));
    std::vector<std::string> ids;
    for (const auto& member : members.items) {
      if (member.member_type != store::MemberType::kServiceIdentity) ids.push_back(member.user_id);
    }
    covered.insert(covered.end(), ids.begin(), ids.end());
    const auto profiles = RUK_TRY(from_store(services.stores.people_store->get_user_profiles(organisation_id, ids)));
    std::unordered_map<std::string, const store::UserProfileRecord*> profile_of;
    for (const auto& profile : profiles) profile_of.emplace(profile.user_id, &profile);

    for (const auto& id : ids) {
      const auto profile = profile_of.find(id);
      if (profile != profile_of.end() && profile->second->do_not_disturb_until &&
          *profile->second->do_not_disturb_until > now) {
        items.push_back({id, MemberPresenceState::kDoNotDisturb});
        continue;
      }
      if (hidden.contains(id)) continue;
      const auto live = by_user.find(id);
      if (live == by_user.end()) continue;
      switch (most_present(live->second)) {
        case store::ClientPresence::kOffline:
          break;
        case store::ClientPresence::kAway:
          items.push_back({id, MemberPresenceState::kAway});
          break;
        case store::ClientPresence::kActive:
          items.push_back({id, MemberPresenceState::kActive});
          break;
      }
    }
    if (!members.next_cursor) break;
    page.cursor = std::move(members.next_cursor);
  }

  if (cache) cache->store(organisation_id, workspace_id, std::move(covered), items, started, generation);
  return items;
}

}  // namespace ruk::domain
