// The sign-in parts of the caller's own view (`Me`): how this installation signs people in, and
// whether a person's display name is still one the installation made up. Pure functions over
// the identity context; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::identity {

// {"mode", "issuer_name", "capabilities": {eleven flags}, "email_available", "signup_enabled"}.
[[nodiscard]] boost::json::object auth_view(const IdentityContext& ctx);

// The name formed from an address: the local part before any "+", split at ".", "_" and "-",
// each piece capitalised, joined by spaces ("jane.doe+work@x" gives "Jane Doe").
[[nodiscard]] std::string name_from_email(std::string_view email);

// True when the display name looks generated: not in "external" mode, an owner not provisioned
// by the directory, named "Administrator" or the name formed from the address.
[[nodiscard]] bool name_is_placeholder(const IdentityContext& ctx, const store::UserRecord& user, bool scim_provisioned);

}  // namespace ruk::identity
