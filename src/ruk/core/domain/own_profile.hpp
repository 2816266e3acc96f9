// The signed-in person changing their own profile: the display name (renamed at the identity
// provider first, and back again when the store write fails) and the language, written by
// compare-and-set against the record as read in up to five attempts. Safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/store/records/locale.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::domain {

inline constexpr std::size_t kOwnDisplayNameMax = 80;

struct ProfileChange {
  std::optional<std::string> display_name = {};
  // Absent: the language stays; a present none clears it (the organisation's language applies).
  std::optional<std::optional<store::Locale>> locale = {};
};

// updateMe. A name is refused with an external issuer (it owns the name) and while SCIM provisions
// the person. Answers the person as stored; nothing is written when nothing changes.
[[nodiscard]] SpaceResult<store::UserRecord> update_own_profile(const SpaceServices& services, const Caller& caller,
                                                                identity::AuthMode mode, const ProfileChange& change);

}  // namespace ruk::domain
