// Organisations as their operations list, create and change them: the organisations a caller may
// see, a new organisation with its counterpart at the identity provider, and a change of its
// name, brand colour, language and policies that writes only the fields given.
// Safe from any thread; no lock is held across store or identity-provider calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_listing.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/store/records/organisation_record.hpp"

namespace ruk::domain {

inline constexpr std::size_t kOrganisationNameMax = 100;
inline constexpr std::size_t kIssuerOrganisationIdMax = 200;

struct OrganisationPage {
  std::vector<store::OrganisationRecord> items;
  std::optional<std::string> next_key;  // the slug of the last organisation answered, when more follow
};

// listOrganisations: every organisation by slug for a platform administrator in person; anyone
// else gets exactly their own, whatever the page says (which is still read and checked).
[[nodiscard]] SpaceResult<OrganisationPage> list_organisations(const SpaceServices& services, const Caller& caller,
                                                               const PageReader& read_page);

// getOrganisation: the caller's own, or any for a platform administrator in person.
[[nodiscard]] SpaceResult<store::OrganisationRecord> get_organisation(const SpaceServices& services,
                                                                      const Caller& caller,
                                                                      const std::string& organisation_id);

// 409 "slug_taken": another organisation has the slug.
[[nodiscard]] SpaceError slug_taken();

// "organisation.created" of the new organisation, by `actor`.
[[nodiscard]] store::OutboxEvent organisation_created_event(std::string_view actor,
                                                           const store::OrganisationRecord& organisation);

struct NewOrganisation {
  std::string name;
  std::string slug;
  std::optional<std::string> issuer_org_id;
};

// The trimmed, lower-cased slug when it has 3 to 40 bytes of a-z, 0-9 and "-" without a "-" at
// either end; else field "slug", reason "invalid_slug".
[[nodiscard]] SpaceResult<std::string> check_new_organisation_slug(std::string_view text);

// createOrganisation, by a platform administrator in person. With the hosted identity provider
// the organisation is made there first and its id kept; otherwise the given issuer id is kept.
[[nodiscard]] SpaceResult<store::OrganisationRecord> create_organisation(const SpaceServices& services,
                                                                         const Caller& caller,
                                                                         identity::AuthMode mode,
                                                                         const NewOrganisation& request);

struct OrganisationChange {
  std::optional<std::string> name = {};
  std::optional<std::string> brand_color = {};  // blank clears it
  std::optional<store::Locale> default_locale = {};
  std::optional<bool> members_create_workspaces = {};
  std::optional<store::AppApproval> app_approval = {};
};

// updateOrganisation, by its owners and admins: every given field is checked before anything is
// written; the profile fields in one write with "organisation.updated", then the app approval
// policy in a second. Answers the organisation as written.
[[nodiscard]] SpaceResult<store::OrganisationRecord> update_organisation(const SpaceServices& services,
                                                                         const Caller& caller,
                                                                         const std::string& organisation_id,
                                                                         const OrganisationChange& change);

}  // namespace ruk::domain
