#include "ruk/core/store/memory/memory_sharing_store.hpp"

#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/state/sharing_state.hpp"

namespace ruk::store::memory {

MemorySharingStore::MemorySharingStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<SharingState>()) {}

// The token index, the link and the events in one critical section: a token never leads nowhere.
StoreResult<void> MemorySharingStore::store_share_link(const ShareLinkRecord& link,
                                                       std::span<const OutboxEvent> events) {
  state_.locked([&](SharingState& s, LockedStore& lock) {
    s.token_index.insert_or_assign(link.token_hash, std::tuple(link.organisation_id, link.workspace_id, link.id));
    s.links[{link.organisation_id, link.workspace_id}].insert_or_assign(link.id, link);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemorySharingStore::create_share_link(const ShareLinkRecord& link,
                                                        std::span<const OutboxEvent> events) {
  return store_share_link(link, events);
}

StoreResult<void> MemorySharingStore::update_share_link(const ShareLinkRecord& link,
                                                        std::span<const OutboxEvent> events) {
  return store_share_link(link, events);
}

StoreResult<std::optional<ShareLinkRecord>> MemorySharingStore::get_share_link(const std::string& organisation_id,
                                                                               const std::string& workspace_id,
                                                                               const std::string& id) {
  return state_.locked([&](SharingState& s) -> std::optional<ShareLinkRecord> {
    auto space = s.links.find({organisation_id, workspace_id});
    if (space == s.links.end()) return std::nullopt;
    return copy_of(space->second, id);
  });
}

StoreResult<std::optional<ShareLinkRecord>> MemorySharingStore::get_share_link_by_token(
    const std::string& token_hash) {
  return state_.locked([&](SharingState& s) -> std::optional<ShareLinkRecord> {
    auto entry = s.token_index.find(token_hash);
    if (entry == s.token_index.end()) return std::nullopt;
    const auto& [organisation_id, workspace_id, id] = entry->second;
    auto space = s.links.find({organisation_id, workspace_id});
    if (space == s.links.end()) return std::nullopt;
    return copy_of(space->second, id);
  });
}

StoreResult<std::vector<ShareLinkRecord>> MemorySharingStore::list_share_links(const std::string& organisation_id,
                                                                               const std::string& workspace_id) {
  return state_.locked([&](SharingState& s) {
    std::vector<ShareLinkRecord> out;
    if (auto space = s.links.find({organisation_id, workspace_id}); space != s.links.end())
      for (const auto& [id, link] : space->second) out.push_back(link);
    return out;
  });
}

StoreResult<std::optional<ShareLinkSettings>> MemorySharingStore::get_share_link_settings(
    const std::string& organisation_id) {
  return state_.locked([&](SharingState& s) { return copy_of(s.settings, organisation_id); });
}

StoreResult<void> MemorySharingStore::put_share_link_settings(const std::string& organisation_id,
                                                              const ShareLinkSettings& settings,
                                                              std::span<const OutboxEvent> events) {
  state_.locked([&](SharingState& s, LockedStore& lock) {
    s.settings.insert_or_assign(organisation_id, settings);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemorySharingStore::put_share_space(const ShareSpaceRecord& space,
                                                      const std::optional<ShareLinkRecord>& link,
                                                      std::span<const OutboxEvent> events) {
  if (link) RUK_CHECK(store_share_link(*link, {}));
  state_.locked([&](SharingState& s, LockedStore& lock) {
    s.share_spaces[space.organisation_id].insert_or_assign(space.workspace_id, space);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<ShareSpaceRecord>> MemorySharingStore::get_share_space(const std::string& organisation_id,
                                                                                 const std::string& workspace_id) {
  return state_.locked([&](SharingState& s) -> std::optional<ShareSpaceRecord> {
    auto spaces = s.share_spaces.find(organisation_id);
    if (spaces == s.share_spaces.end()) return std::nullopt;
    return copy_of(spaces->second, workspace_id);
  });
}

StoreResult<std::vector<ShareSpaceRecord>> MemorySharingStore::list_share_spaces(const std::string& organisation_id) {
  return state_.locked([&](SharingState& s, LockedStore& lock) -> StoreResult<std::vector<ShareSpaceRecord>> {
    if (auto hit = lock.faults().take(Fault::kShareSpaceListing)) return fail(hit->error);
    std::vector<ShareSpaceRecord> out;
    if (auto spaces = s.share_spaces.find(organisation_id); spaces != s.share_spaces.end())
      for (const auto& [id, space] : spaces->second) out.push_back(space);
    return out;
  });
}

}  // namespace ruk::store::memory
