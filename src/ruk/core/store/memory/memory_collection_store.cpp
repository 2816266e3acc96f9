#include "ruk/core/store/memory/memory_collection_store.hpp"

#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/state/collection_state.hpp"

namespace ruk::store::memory {

namespace {

template <class Map>
auto space_items(const Map& map, const std::string& organisation_id, const std::string& workspace_id) {
  std::vector<typename Map::mapped_type> out;
  for_each_with_prefix(map, std::tie(organisation_id, workspace_id),
                       [&](const auto& entry) { out.push_back(entry.second); });
  return out;
}

}  // namespace

MemoryCollectionStore::MemoryCollectionStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<CollectionState>()) {}

StoreResult<std::vector<CollectionRecord>> MemoryCollectionStore::list_space_collections(
    const std::string& organisation_id, const std::string& workspace_id) {
  return state_.locked(
      [&](CollectionState& s) { return space_items(s.collections, organisation_id, workspace_id); });
}

StoreResult<bool> MemoryCollectionStore::put_collection(const CollectionRecord& record,
                                                        std::span<const OutboxEvent> events) {
  return state_.locked([&](CollectionState& s, LockedStore& lock) {
    if (!s.collections.try_emplace(SpaceItemKey{record.organisation_id, record.workspace_id, record.id}, record)
             .second)
      return true;
    lock.append_outbox(events);
    return false;
  });
}

StoreResult<bool> MemoryCollectionStore::update_collection(const CollectionRecord& record,
                                                           std::uint64_t expected_revision,
                                                           std::span<const OutboxEvent> events) {
  return state_.locked([&](CollectionState& s, LockedStore& lock) {
    auto it = s.collections.find(SpaceItemKey{record.organisation_id, record.workspace_id, record.id});
    if (it == s.collections.end() || it->second.revision != expected_revision) return true;
    it->second = record;
    lock.append_outbox(events);
    return false;
  });
}

StoreResult<std::optional<CollectionNameClaim>> MemoryCollectionStore::get_collection_name_claim(
    const std::string& organisation_id, const std::string& workspace_id, const std::string& name) {
  return state_.locked(
      [&](CollectionState& s) { return copy_of(s.name_claims, SpaceItemKey{organisation_id, workspace_id, name}); });
}

StoreResult<CollectionNameClaim> MemoryCollectionStore::claim_collection_name(const CollectionNameClaim& claim) {
  return state_.locked([&](CollectionState& s) {
    return s.name_claims.try_emplace(SpaceItemKey{claim.organisation_id, claim.workspace_id, claim.name}, claim)
        .first->second;
  });
}

StoreResult<void> MemoryCollectionStore::release_collection_name(const std::string& organisation_id,
                                                                 const std::string& workspace_id,
                                                                 const std::string& name,
                                                                 const std::string& collection_id) {
  state_.locked([&](CollectionState& s) {
    auto it = s.name_claims.find(SpaceItemKey{organisation_id, workspace_id, name});
    if (it != s.name_claims.end() && it->second.collection_id == collection_id) s.name_claims.erase(it);
  });
  return {};
}

StoreResult<std::vector<CollectionViewRecord>> MemoryCollectionStore::list_collection_views(
    const std::string& organisation_id, const std::string& workspace_id) {
  return state_.locked([&](CollectionState& s) { return space_items(s.views, organisation_id, workspace_id); });
}

StoreResult<void> MemoryCollectionStore::put_collection_view(const CollectionViewRecord& view) {
  state_.locked([&](CollectionState& s) {
    s.views.insert_or_assign(SpaceItemKey{view.organisation_id, view.workspace_id, view.file_id}, view);
  });
  return {};
}

StoreResult<void> MemoryCollectionStore::delete_collection_view(const std::string& organisation_id,
                                                                const std::string& workspace_id,
                                                                const std::string& file_id) {
  state_.locked([&](CollectionState& s) { s.views.erase(SpaceItemKey{organisation_id, workspace_id, file_id}); });
  return {};
}

StoreResult<void> MemoryCollectionStore::purge_workspace_collections(const std::string& organisation_id,
                                                                     const std::string& workspace_id) {
  state_.locked([&](CollectionState& s) {
    const auto space = std::tie(organisation_id, workspace_id);
    erase_with_prefix(s.collections, space);
    erase_with_prefix(s.name_claims, space);
    erase_with_prefix(s.views, space);
  });
  return {};
}

}  // namespace ruk::store::memory
