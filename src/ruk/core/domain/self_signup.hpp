// Self-serve sign-up: a new organisation with its first owner, made at the identity provider and
// then stored in one write with its events; the provider's side is withdrawn when that write
// fails, so a failed sign-up leaves no half-made organisation. Safe from any thread; no lock is
// held across store or identity-provider calls.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/organisation_record.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::domain {

inline constexpr std::int64_t kSignupWindowSeconds = 3600;
// Attempts one client address may make within the window.
inline constexpr std::uint32_t kSignupAttempts = 5;

struct SelfSignup {
  std::string organisation_name;
  std::string organisation_slug;
  std::string display_name;
  std::string email;
  std::optional<std::string> locale;
  bool accept_terms = false;
};

struct SignupSettings {
  // SIGNUP_ENABLED; the identity provider must offer self-serve sign-up as well.
  bool enabled = false;
  // The version of the Terms a new organisation and its owner accept.
  std::string terms_version;
};

struct SignedUp {
  store::OrganisationRecord organisation;
  store::UserRecord owner;
  // The address counted as verified: no verification e-mail was sent.
  bool verified = false;
};

// The domain's slug rules: "invalid_slug" or "slug_reserved" (422) for a slug that can't be used.
[[nodiscard]] SpaceResult<std::string> check_signup_slug(std::string_view text);

// The trimmed, lower-cased domain without a trailing dot, when it is a domain name; else none.
[[nodiscard]] std::optional<std::string> normalize_domain(std::string_view text);

// Signs up in the order the checks must refuse: turned off (403 "signup_disabled", not counted),
// the attempt counted for the client address (429 "rate_limited" from the sixth within an hour),
// terms, fields, the work-address policy, e-mail, the slug, the provider, then one store write
// (409 "slug_taken" when another sign-up won the slug). `session_user` is the person a session of
// the request resolved to: a linked person with the same address needs no verification e-mail.
[[nodiscard]] SpaceResult<SignedUp> sign_up_organisation(const SpaceServices& services,
                                                         const SignupSettings& settings,
                                                         std::string_view client_address, const SelfSignup& request,
                                                         const std::optional<store::UserRecord>& session_user);

}  // namespace ruk::domain
