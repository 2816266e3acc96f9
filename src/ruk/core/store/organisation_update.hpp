// The record rule of an organisation update shared by both stores: which fields the caller's
// record may change on the stored one. Pure function; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/store/records/organisation_record.hpp"

namespace ruk::store {

// `stored` with the updatable fields taken from `given`: name, brand colour, issuer, default
// locale, whether members create spaces, and the update time.
[[nodiscard]] OrganisationRecord apply_organisation_update(OrganisationRecord stored, const OrganisationRecord& given);

// The profile fields one request changes; an absent field keeps what is stored, so that requests
// changing different fields at the same time both take effect.
struct OrganisationProfileChange {
  std::optional<std::string> name;
  std::optional<std::optional<std::string>> brand_color;  // a present none clears the colour
  std::optional<Locale> default_locale;
  std::optional<bool> members_create_workspaces;
  Instant updated_at;
};

[[nodiscard]] OrganisationRecord apply_organisation_change(OrganisationRecord stored,
                                                           const OrganisationProfileChange& change);

}  // namespace ruk::store
