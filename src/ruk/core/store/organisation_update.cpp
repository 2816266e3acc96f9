#include "ruk/core/store/organisation_update.hpp"

namespace ruk::store {

OrganisationRecord apply_organisation_update(OrganisationRecord stored, const OrganisationRecord& given) {
  stored.name = given.name;
  stored.brand_color = given.brand_color;
  stored.issuer_org_id = given.issuer_org_id;
  stored.default_locale = given.default_locale;
  stored.members_create_workspaces = given.members_create_workspaces;
  stored.updated_at = given.updated_at;
  return stored;
}

OrganisationRecord apply_organisation_change(OrganisationRecord stored, const OrganisationProfileChange& change) {
  if (change.name) stored.name = *change.name;
  if (change.brand_color) stored.brand_color = *change.brand_color;
  if (change.default_locale) stored.default_locale = *change.default_locale;
  if (change.members_create_workspaces) stored.members_create_workspaces = *change.members_create_workspaces;
  stored.updated_at = change.updated_at;
  return stored;
}

}  // namespace ruk::store
