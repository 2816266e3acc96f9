// The memory store's collections: definitions, name claims and board views per space. Safe from
// any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/collection_store.hpp"
#include "ruk/core/store/memory/memory_store.hpp"

namespace ruk::store::memory {

struct CollectionState;

class MemoryCollectionStore final : public CollectionStore {
 public:
  explicit MemoryCollectionStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<std::vector<CollectionRecord>> list_space_collections(const std::string& organisation_id,
                                                                    const std::string& workspace_id) override;
  StoreResult<bool> put_collection(const CollectionRecord& record, std::span<const OutboxEvent> events) override;
  StoreResult<bool> update_collection(const CollectionRecord& record, std::uint64_t expected_revision,
                                      std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<CollectionNameClaim>> get_collection_name_claim(const std::string& organisation_id,
                                                                            const std::string& workspace_id,
                                                                            const std::string& name) override;
  StoreResult<CollectionNameClaim> claim_collection_name(const CollectionNameClaim& claim) override;
  StoreResult<void> release_collection_name(const std::string& organisation_id, const std::string& workspace_id,
                                            const std::string& name, const std::string& collection_id) override;
  StoreResult<std::vector<CollectionViewRecord>> list_collection_views(const std::string& organisation_id,
                                                                       const std::string& workspace_id) override;
  StoreResult<void> put_collection_view(const CollectionViewRecord& view) override;
  StoreResult<void> delete_collection_view(const std::string& organisation_id, const std::string& workspace_id,
                                           const std::string& file_id) override;
  StoreResult<void> purge_workspace_collections(const std::string& organisation_id,
                                                const std::string& workspace_id) override;

 private:
  Area<CollectionState> state_;
};

}  // namespace ruk::store::memory
