// The people of an organisation as its members list them: by lower-cased e-mail, a page at a
// time, searched by a prefix of the e-mail, the name or a word of it, each with the flags of the
// SCIM directory that provisions them. Reads the stores afresh; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_listing.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/domain/user_views.hpp"

namespace ruk::domain {

struct UserPage {
  std::vector<UserView> items;
  std::optional<std::string> next_key;  // the lower-cased e-mail of the last person answered
};

// listUsers: anyone of the organisation (or a platform administrator in person). A blank search
// lists everyone.
[[nodiscard]] SpaceResult<UserPage> list_users(const SpaceServices& services, const Caller& caller,
                                               const std::string& organisation_id,
                                               const std::optional<std::string>& search, const PageReader& read_page);

}  // namespace ruk::domain
