// What a person types on an organisation's sign-in page, as the sign-in steps receive it.
// A value type.
#pragma once

#include <optional>
#include <string>

namespace ruk::identity {

struct SignInAttempt {
  std::string organisation_slug;
  std::string email;
  std::optional<std::string> return_to;
  std::optional<std::string> code_challenge;  // the desktop app's PKCE challenge, when it signs in
};

}  // namespace ruk::identity
