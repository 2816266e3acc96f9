// The record rule of an organisation update shared by both stores: which fields the caller's
// record may change on the stored one. Pure function; safe from any thread.
#pragma once

#include "ruk/core/store/records/organisation_record.hpp"

namespace ruk::store {

// `stored` with the updatable fields taken from `given`: name, brand colour, issuer, default
// locale, whether members create spaces, and the update time.
[[nodiscard]] OrganisationRecord apply_organisation_update(OrganisationRecord stored, const OrganisationRecord& given);

}  // namespace ruk::store
