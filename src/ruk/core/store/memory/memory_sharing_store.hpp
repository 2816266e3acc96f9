// The memory store's share links, share-link settings and share spaces; listing share spaces can be
// made to fail by the fault table. Safe from any thread (the store's mutex).
#pragma once

#include <memory>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/sharing_store.hpp"

namespace ruk::store::memory {

struct SharingState;

class MemorySharingStore final : public SharingStore {
 public:
  explicit MemorySharingStore(const std::shared_ptr<MemoryStore>& store);

  StoreResult<void> create_share_link(const ShareLinkRecord& link, std::span<const OutboxEvent> events) override;
  StoreResult<void> update_share_link(const ShareLinkRecord& link, std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ShareLinkRecord>> get_share_link(const std::string& organisation_id,
                                                             const std::string& workspace_id,
                                                             const std::string& id) override;
  StoreResult<std::optional<ShareLinkRecord>> get_share_link_by_token(const std::string& token_hash) override;
  StoreResult<std::vector<ShareLinkRecord>> list_share_links(const std::string& organisation_id,
                                                             const std::string& workspace_id) override;
  StoreResult<std::optional<ShareLinkSettings>> get_share_link_settings(const std::string& organisation_id) override;
  StoreResult<void> put_share_link_settings(const std::string& organisation_id, const ShareLinkSettings& settings,
                                            std::span<const OutboxEvent> events) override;
  StoreResult<void> put_share_space(const ShareSpaceRecord& space, const std::optional<ShareLinkRecord>& link,
                                    std::span<const OutboxEvent> events) override;
  StoreResult<std::optional<ShareSpaceRecord>> get_share_space(const std::string& organisation_id,
                                                               const std::string& workspace_id) override;
  StoreResult<std::vector<ShareSpaceRecord>> list_share_spaces(const std::string& organisation_id) override;

 private:
  StoreResult<void> store_share_link(const ShareLinkRecord& link, std::span<const OutboxEvent> events);

  Area<SharingState> state_;
};

}  // namespace ruk::store::memory
