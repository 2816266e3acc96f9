// A forgotten password: the request (answered the same whether or not the address belongs to
// someone; the e-mail goes out after the answer) and the completion with the e-mailed code, which
// ends every session of the person. Stateless; safe from any thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/auth_error.hpp"
#include "ruk/core/identity/identity_context.hpp"

namespace ruk::identity {

[[nodiscard]] Result<void, AuthError> request_password_reset(const std::shared_ptr<const IdentityContext>& ctx,
                                                             std::string_view client,
                                                             std::string_view organisation_slug,
                                                             std::string_view email);

struct PasswordResetCompletion {
  std::string organisation_slug;
  std::string user_id;
  std::string code;
  std::string new_password;
};

[[nodiscard]] Result<void, AuthError> complete_password_reset(const IdentityContext& ctx, std::string_view client,
                                                              const PasswordResetCompletion& completion);

}  // namespace ruk::identity
