#include "ruk/core/identity/sign_in_errors.hpp"

#include <string>

#include "ruk/base/unicode_text.hpp"

namespace ruk::identity {

bool is_refused_credential(const AuthError& error) {
  if (const auto* r = std::get_if<Refusal>(&error)) return *r == Refusal::kInvalidCredentials;
  if (const auto* e = std::get_if<IdentityError>(&error)) {
    return e->kind == IdentityError::Kind::kInvalidCredentials || e->kind == IdentityError::Kind::kCredentialsRejected;
  }
  return false;
}

namespace {

std::string_view refusal_name(Refusal refusal) {
  switch (refusal) {
    case Refusal::kUnauthenticated: return "unauthenticated";
    case Refusal::kInvalidCredentials: return "invalid_credentials";
    case Refusal::kMethodDisabled: return "method_disabled";
    case Refusal::kLoginExpired: return "login_expired";
    case Refusal::kLinkInvalid: return "link_invalid";
    case Refusal::kLinkOtherBrowser: return "link_other_browser";
    case Refusal::kRateLimited: return "rate_limited";
    case Refusal::kUserChanged: return "user_changed";
    case Refusal::kLastOwner: return "last_owner";
    case Refusal::kSessionRequired: return "session_required";
    case Refusal::kBrowserSessionRequired: return "browser_session_required";
    case Refusal::kInvalidGrant: return "invalid_grant";
    case Refusal::kIssuerOrganisationMissing: return "issuer_org_missing";
    case Refusal::kEmailUnavailable: return "email_unavailable";
    case Refusal::kNoPasskeySetUp: return "no_passkey";
    case Refusal::kInvalidCode: return "invalid_code";
    case Refusal::kStepUpFailed: return "step_up_failed";
    case Refusal::kOrganisationNotFound: return "organisation_not_found";
    case Refusal::kUserNotFound: return "user_not_found";
    case Refusal::kSessionNotFound: return "session_not_found";
  }
  return "refused";
}

}  // namespace

std::string auth_error_text(const AuthError& error) {
  struct Describe {
    std::string operator()(Refusal r) const { return std::string(refusal_name(r)); }
    std::string operator()(const StepUpNeeded&) const { return "step_up_required"; }
    std::string operator()(const InvalidInput& e) const { return "invalid input: " + e.message; }
    std::string operator()(const IdentityError& e) const {
      return "identity provider error " + std::to_string(static_cast<int>(e.kind)) +
             (e.message.empty() ? "" : ": " + e.message);
    }
    std::string operator()(const store::StoreError& e) const { return "store: " + e.message(); }
    std::string operator()(const InternalFault& e) const { return "internal: " + e.cause; }
  };
  return std::visit(Describe{}, error);
}

AuthError credential_check_failure(const IdentityError& error) {
  if (error.kind == IdentityError::Kind::kPolicyDenied || error.kind == IdentityError::Kind::kUnavailable) return error;
  return Refusal::kInvalidCredentials;
}

AuthError totp_code_failure(const IdentityError& error) {
  if (error.kind == IdentityError::Kind::kUnavailable) return error;
  return Refusal::kInvalidCode;
}

AuthError password_failure(std::string_view field, const IdentityError& error) {
  if (error.kind == IdentityError::Kind::kLinkInvalid) return Refusal::kLinkInvalid;
  if (error.kind == IdentityError::Kind::kRejected) {
    const std::string lower = unicode_lower(error.message);
    for (std::string_view marker : {"password must contain", "password is too", "passwordcomplexity"}) {
      if (lower.find(marker) != std::string::npos) {
        return InvalidInput{std::string(field), "password_policy", error.message, std::nullopt, std::nullopt};
      }
    }
  }
  return error;
}

AuthError user_change_failure(const store::StoreError& error) {
  if (error.is_conflict(store::StoreConflict::kLastOwner)) return Refusal::kLastOwner;
  if (error.is_conflict(store::StoreConflict::kUserChanged)) return Refusal::kUserChanged;
  return error;
}

std::optional<InvalidInput> check_password_length(std::string_view field, std::string_view password) {
  auto problem = password_length_problem(password);
  if (!problem) return std::nullopt;
  const std::string name(field);
  if (*problem == PasswordLengthProblem::kTooShort) {
    return InvalidInput{name, "password_too_short", name + " must be at least 8 characters",
                        static_cast<std::int64_t>(kMinPasswordLength), std::nullopt};
  }
  return InvalidInput{name, "password_too_long", name + " must be at most 128 characters", std::nullopt,
                      static_cast<std::int64_t>(kMaxPasswordLength)};
}

InvalidInput code_challenge_refusal() {
  return InvalidInput{{}, {}, "code_challenge must be an S256 challenge (43 base64url characters)", std::nullopt,
                      std::nullopt};
}

}  // namespace ruk::identity
