// Sign-in at the installation's external OpenID Connect issuer: the callback that redeems the
// code, checks the ID token, finds or links the person and issues the session, and that also
// finishes a step-up made at the issuer. Stateless; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ruk/base/result.hpp"
#include "ruk/core/identity/identity_context.hpp"
#include "ruk/core/identity/login_flow.hpp"
#include "ruk/core/identity/sessions.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::identity {

struct CallbackSignedIn {
  std::string return_to;
  IssuedSession session;
};
struct CallbackReturned {
  std::string return_to;
};
using CallbackOutcome = std::variant<CallbackSignedIn, CallbackReturned, LoginFailure>;

struct CallbackQuery {
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
};

struct IssuerLoginStarted {
  std::string authorize_url;
  std::string flow_token;
};

// The start of a sign-in at the issuer for the organisation of the path's slug, returning to
// `return_to`; every failure is a LoginFailure to redirect to.
[[nodiscard]] std::variant<IssuerLoginStarted, LoginFailure> start_issuer_login(
    const IdentityContext& ctx, std::string_view slug, const std::optional<std::string>& return_to);

// Never fails as a whole: every failure is a LoginFailure to redirect to.
[[nodiscard]] CallbackOutcome complete_issuer_callback(const IdentityContext& ctx,
                                                       const std::optional<std::string>& flow_token,
                                                       const CallbackQuery& query);

// The organisation's person linked to (configured issuer, subject), or nothing (store errors too).
[[nodiscard]] std::optional<store::UserRecord> find_issuer_user(const IdentityContext& ctx,
                                                                const std::string& organisation_id,
                                                                const std::string& subject);

// The seconds of an integer claim as an instant, or nothing for floats, texts and impossible dates.
[[nodiscard]] std::optional<Instant> integer_seconds_claim(const boost::json::object& claims, std::string_view name);

}  // namespace ruk::identity
