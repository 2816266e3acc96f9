// Collections of spaces, the claims on their names and the board files that show them: the store
// interface. Implementations are shared by every handler thread: each operation is safe to call
// from any thread and completes before it returns.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/records/collection_records.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class CollectionStore {
 public:
  virtual ~CollectionStore() = default;

  // By collection id.
  [[nodiscard]] virtual StoreResult<std::vector<CollectionRecord>> list_space_collections(
      const std::string& organisation_id, const std::string& workspace_id) = 0;
  // True when refused: the collection exists.
  [[nodiscard]] virtual StoreResult<bool> put_collection(const CollectionRecord& record,
                                                         std::span<const OutboxEvent> events) = 0;
  // True when refused: no collection, or its stored revision is not `expected_revision`.
  [[nodiscard]] virtual StoreResult<bool> update_collection(const CollectionRecord& record,
                                                            std::uint64_t expected_revision,
                                                            std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<CollectionNameClaim>> get_collection_name_claim(
      const std::string& organisation_id, const std::string& workspace_id, const std::string& name) = 0;
  // Get or insert: answers the claim now held, another collection's when the name is taken.
  [[nodiscard]] virtual StoreResult<CollectionNameClaim> claim_collection_name(const CollectionNameClaim& claim) = 0;
  // Only the holding collection's claim goes.
  [[nodiscard]] virtual StoreResult<void> release_collection_name(const std::string& organisation_id,
                                                                  const std::string& workspace_id,
                                                                  const std::string& name,
                                                                  const std::string& collection_id) = 0;
  // By file id.
  [[nodiscard]] virtual StoreResult<std::vector<CollectionViewRecord>> list_collection_views(
      const std::string& organisation_id, const std::string& workspace_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_collection_view(const CollectionViewRecord& view) = 0;
  [[nodiscard]] virtual StoreResult<void> delete_collection_view(const std::string& organisation_id,
                                                                 const std::string& workspace_id,
                                                                 const std::string& file_id) = 0;
  // The space's collections, name claims and views, in one step.
  [[nodiscard]] virtual StoreResult<void> purge_workspace_collections(const std::string& organisation_id,
                                                                      const std::string& workspace_id) = 0;
};

}  // namespace ruk::store
