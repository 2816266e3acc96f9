// Share links, share-link settings and share spaces: the store interface. Implementations are
// shared by every handler thread: each operation is safe to call from any thread and completes
// before it returns.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/sharing_records.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class SharingStore {
 public:
  virtual ~SharingStore() = default;

  // Stores the link with its token index entry; creating and updating both insert or replace.
  [[nodiscard]] virtual StoreResult<void> create_share_link(const ShareLinkRecord& link,
                                                            std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> update_share_link(const ShareLinkRecord& link,
                                                            std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ShareLinkRecord>> get_share_link(const std::string& organisation_id,
                                                                                   const std::string& workspace_id,
                                                                                   const std::string& id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ShareLinkRecord>> get_share_link_by_token(
      const std::string& token_hash) = 0;
  // By id, revoked and expired ones included.
  [[nodiscard]] virtual StoreResult<std::vector<ShareLinkRecord>> list_share_links(
      const std::string& organisation_id, const std::string& workspace_id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ShareLinkSettings>> get_share_link_settings(
      const std::string& organisation_id) = 0;
  [[nodiscard]] virtual StoreResult<void> put_share_link_settings(const std::string& organisation_id,
                                                                  const ShareLinkSettings& settings,
                                                                  std::span<const OutboxEvent> events) = 0;
  // Stores the link first (when given), then the share space with the events: a reader may see
  // the link before its share space.
  [[nodiscard]] virtual StoreResult<void> put_share_space(const ShareSpaceRecord& space,
                                                          const std::optional<ShareLinkRecord>& link,
                                                          std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<ShareSpaceRecord>> get_share_space(
      const std::string& organisation_id, const std::string& workspace_id) = 0;
  // By space id.
  [[nodiscard]] virtual StoreResult<std::vector<ShareSpaceRecord>> list_share_spaces(
      const std::string& organisation_id) = 0;
};

}  // namespace ruk::store
