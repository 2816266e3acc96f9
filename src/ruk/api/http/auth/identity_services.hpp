// The identity area's implementations of the sign-in services the request principal relies on:
// native session tokens resolved through the session store, and the issuer's signed bearer
// tokens checked against its key set. Shared by all request threads.
#pragma once

#include <memory>

#include "ruk/api/http/auth_services.hpp"
#include "ruk/core/identity/identity_context.hpp"

namespace ruk::api::auth {

class IdentitySessionResolver final : public SessionResolver {
 public:
  explicit IdentitySessionResolver(std::shared_ptr<const identity::IdentityContext> ctx) : ctx_(std::move(ctx)) {}
  [[nodiscard]] Result<Principal, ApiError> session_from_token(const AppState& state, std::string_view token) override;
  [[nodiscard]] const identity::IdentityContext& context() const { return *ctx_; }

 private:
  std::shared_ptr<const identity::IdentityContext> ctx_;
};

class OidcTokenVerifier final : public IssuerTokenVerifier {
 public:
  explicit OidcTokenVerifier(std::shared_ptr<const identity::IdentityContext> ctx) : ctx_(std::move(ctx)) {}
  [[nodiscard]] bool has_api_audience() const override;
  [[nodiscard]] Result<boost::json::object, std::string> validate_issuer_token(std::string_view token) override;

 private:
  std::shared_ptr<const identity::IdentityContext> ctx_;
};

}  // namespace ruk::api::auth
