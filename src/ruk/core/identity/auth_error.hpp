// AuthError: the failure of this area's sign-in, session and step-up work, in six kinds: a refusal
// the area names, a step-up the caller still owes, a refused input, the identity provider's own
// error, a store failure, or an internal fault. The HTTP layer answers each in one place
// (api/http/auth/auth_errors). Plain values; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ruk/core/identity/identity_error.hpp"
#include "ruk/core/identity/step_up_method.hpp"
#include "ruk/core/store/store_error.hpp"

namespace ruk::identity {

enum class Refusal : std::uint8_t {
  kUnauthenticated,             // no live session behind the request
  kInvalidCredentials,          // unknown organisation or person, or a wrong secret: never told apart
  kMethodDisabled,              // the organisation or installation does not offer this way in
  kLoginExpired,                // no sign-in in progress at the step it would have to be
  kLinkInvalid,                 // an e-mailed link or code that is unknown, expired or used
  kLinkOtherBrowser,            // a sign-in link opened away from the browser that asked for it
  kRateLimited,                 // too many attempts by this client or for this account
  kUserChanged,                 // the person kept changing while this was stored
  kLastOwner,                   // the change would leave the organisation without an owner
  kSessionRequired,             // only a signed-in session (no key or token) can confirm it's you
  kBrowserSessionRequired,      // only a browser session can be handed to the desktop app
  kInvalidGrant,                // the desktop app's one-time code does not redeem
  kIssuerOrganisationMissing,   // the organisation has no counterpart at the identity provider
  kEmailUnavailable,            // this installation cannot send e-mail
  kNoPasskeySetUp,              // a passkey step-up for a person without one
  kInvalidCode,                 // an authenticator code that does not check
  kStepUpFailed,                // a passkey answer that did not confirm the pending step-up
  kOrganisationNotFound,
  kUserNotFound,
  kSessionNotFound,             // the device holds no session for that organisation
};

// A sensitive operation the caller may not do before confirming it's them.
struct StepUpNeeded {
  enum class Kind {
    kRequired,  // `methods`: the ways the person can confirm now (possibly none)
    kNoMethod,  // `methods`: the ways the person could set up, having none yet
  };
  Kind kind = Kind::kRequired;
  std::vector<StepUpMethod> methods;
  friend bool operator==(const StepUpNeeded&, const StepUpNeeded&) = default;
};

// A refused input: the field (empty when none is named), the machine reason (empty when none),
// the message, and the bounds of a too-short or too-long value.
struct InvalidInput {
  std::string field;
  std::string reason;
  std::string message;
  std::optional<std::int64_t> min;
  std::optional<std::int64_t> max;
  friend bool operator==(const InvalidInput&, const InvalidInput&) = default;
};

// Something this server or its issuer did wrong; the cause goes to the log, never to the client.
struct InternalFault {
  std::string cause;
  friend bool operator==(const InternalFault&, const InternalFault&) = default;
};

using AuthError = std::variant<Refusal, StepUpNeeded, InvalidInput, IdentityError, store::StoreError, InternalFault>;

// The refusal an error is, if it is one.
[[nodiscard]] inline std::optional<Refusal> refusal_of(const AuthError& error) {
  if (const auto* r = std::get_if<Refusal>(&error)) return *r;
  return std::nullopt;
}

// A short description for the log: the refusal's name, the input's message, the provider's or
// store's message, the fault's cause.
[[nodiscard]] std::string auth_error_text(const AuthError& error);

// Whether the error tells the caller its credentials were refused: answered no sooner than the
// minimum refusal time, so that a wrong password and an unknown person look alike.
[[nodiscard]] bool is_refused_credential(const AuthError& error);

}  // namespace ruk::identity
