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

}  // namespace ruk::store
