// The caller of a domain operation as this area sees it: the person's own user record (its
// organisation is the caller's account), whether they act through a service identity, and how a
// recent confirmation that it's them (step-up) is asked for. Built by the API layer from the
// request's principal. Plus the organisation guards every organisation-level operation starts
// with. Value type and pure functions; safe from any thread.
#pragma once

#include <functional>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/domain/space_error.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::domain {

struct Caller {
  store::UserRecord user;
  bool service_identity = false;
  // Passes when the person confirmed it's them recently; otherwise the refusal to answer
  // ("step_up_required" with the ways to confirm, or "no_step_up_method"). Without one the
  // confirmation counts as missing.
  std::function<Result<void, Refusal>()> step_up;

  [[nodiscard]] const std::string& organisation_id() const { return user.organisation_id; }
  [[nodiscard]] const std::string& user_id() const { return user.id; }
  // A platform administrator acting in person, not through a service identity.
  [[nodiscard]] bool platform_admin() const { return user.platform_admin && !service_identity; }
  // An owner, or a platform administrator acting in person.
  [[nodiscard]] bool owner_level() const { return user.role == store::Role::kOwner || platform_admin(); }
};

// A platform administrator passes for any organisation, anyone else only for their own;
// otherwise 404 "organisation not found".
[[nodiscard]] Result<void, SpaceError> require_path_organisation(const Caller& caller, std::string_view organisation_id);

// require_path_organisation, then 403 "forbidden" for a service identity ("service identities
// can't manage the organisation") and for a plain member ("this requires the admin or owner role").
[[nodiscard]] Result<void, SpaceError> require_organisation_admin(const Caller& caller,
                                                                  std::string_view organisation_id);

// The caller's recent step-up, or its refusal.
[[nodiscard]] Result<void, SpaceError> require_step_up(const Caller& caller);

}  // namespace ruk::domain
