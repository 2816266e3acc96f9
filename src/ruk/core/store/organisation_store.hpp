// Organisations and their slugs: the store interface.
// Implementations are shared by every handler thread: each operation is safe to call from any
// thread and completes before it returns.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/store/page.hpp"
#include "ruk/core/store/records/image_name.hpp"
#include "ruk/core/store/organisation_update.hpp"
#include "ruk/core/store/unsupported.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/user_record.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::store {

class OrganisationStore {
 public:
  virtual ~OrganisationStore() = default;

  // Conflict "organisation slug" when the slug is taken; nothing is stored then.
  [[nodiscard]] virtual StoreResult<void> create_organisation(const OrganisationRecord& record,
                                                              std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> create_organisation_with_owner(
      const OrganisationRecord& record, const UserRecord& owner, std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<OrganisationRecord>> get_organisation(const std::string& id) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<OrganisationRecord>> get_organisation_by_slug(
      const std::string& slug) = 0;
  [[nodiscard]] virtual StoreResult<std::optional<OrganisationRecord>> find_organisation_by_issuer(
      const std::string& issuer_org_id) = 0;
  // In slug order; the position key is a slug.
  [[nodiscard]] virtual StoreResult<Page<OrganisationRecord>> list_organisations(const PageRequest& page) = 0;
  // Takes name, brand_color, issuer_org_id, default_locale, members_create_workspaces and
  // updated_at from the record; Backend "organisation missing" for an unknown id.
  [[nodiscard]] virtual StoreResult<void> update_organisation(const OrganisationRecord& record,
                                                              std::span<const OutboxEvent> events) = 0;
  // Applies the change's present fields to the stored record with the events, in one write;
  // answers the record as written. Backend "organisation missing" for an unknown id.
  [[nodiscard]] virtual StoreResult<OrganisationRecord> change_organisation_profile(
      const std::string& /*organisation_id*/, const OrganisationProfileChange& /*change*/,
      std::span<const OutboxEvent> /*events*/) {
    return fail(unsupported_operation("change_organisation_profile"));
  }
  // Compare-and-swap of the login configuration: false when the stored one is not `expected`.
  [[nodiscard]] virtual StoreResult<bool> swap_login_config(const std::string& organisation_id,
                                                            const LoginConfigRecord& expected,
                                                            const LoginConfigRecord& replacement, Instant at,
                                                            std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> set_organisation_logo(const std::string& organisation_id,
                                                                const std::optional<ImageName>& logo, Instant at,
                                                                std::span<const OutboxEvent> events) = 0;
  [[nodiscard]] virtual StoreResult<void> set_app_approval(const std::string& organisation_id,
                                                           AppApproval app_approval, Instant at,
                                                           std::span<const OutboxEvent> events) = 0;
};

}  // namespace ruk::store
