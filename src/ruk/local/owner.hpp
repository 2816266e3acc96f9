// The Local organisation (slug "local") and its owner: found, or created together at the first
// start with the owner taken from the operating-system user; then its default space, with the
// owner in it. Called once at start.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/domain/default_spaces.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/user_record.hpp"
#include "ruk/local/start_error.hpp"

namespace ruk::local {

inline constexpr std::string_view kLocalSlug = "local";

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process environment.
[[nodiscard]] EnvLookup process_environment();

struct LocalOwner {
  store::OrganisationRecord organisation;
  store::UserRecord user;
  std::string default_space_id;
  std::string subject;  // of the owner's "local" sign-in identity
};

// The value of USER, else USERNAME: the first that is set, valid text and not blank (kept as it
// is); "Me" when neither is.
[[nodiscard]] std::string owner_display_name(const EnvLookup& env);

[[nodiscard]] Result<LocalOwner, StartError> ensure_local_owner(const domain::SpaceServices& services,
                                                                const EnvLookup& env);

}  // namespace ruk::local
