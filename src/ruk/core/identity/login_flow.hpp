// LoginFlow: the state of one sign-in in progress (organisation, return path, stage, provider
// session, issuer request, native-app challenge), its exact JSON form, and the helpers every
// browser-facing sign-in step shares: the return-path check and the redirect of a failure.
// Values and pure functions; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/core/identity/auth_request.hpp"
#include "ruk/core/identity/identity_provider.hpp"

namespace ruk::identity {

enum class LoginStage { kStarted, kAwaitingMfa, kMfaSetup, kAccepted };

[[nodiscard]] std::string_view login_stage_text(LoginStage stage);

inline constexpr std::int64_t kLoginFlowLifetimeSeconds = 900;

struct LoginFlow {
  std::string organisation_id;
  LoginStage stage = LoginStage::kStarted;
  std::optional<std::string> user_id;
  std::optional<LoginSession> session;
  std::string return_to;
  std::optional<std::string> idp_id;
  std::optional<AuthRequest> auth_request;
  std::optional<std::string> step_up_session;
  std::optional<std::string> code_challenge;
  std::int64_t expires_at = 0;  // Unix seconds after which the flow is void

  friend bool operator==(const LoginFlow&, const LoginFlow&) = default;
};

// Stage "started", every optional field absent, expiring 900 seconds after `now_seconds`.
[[nodiscard]] LoginFlow new_login_flow(std::string organisation_id, std::string return_to, std::int64_t now_seconds);

// Compact JSON with all ten keys in declaration order, absent values as null.
[[nodiscard]] std::string login_flow_to_json(const LoginFlow& flow);
// Keys in any order, unknown keys ignored; nothing for a flow missing a required field, with a
// repeated key or an unknown stage.
[[nodiscard]] std::optional<LoginFlow> login_flow_from_json(std::string_view text);

// LoginSession as the JSON object {session_id, session_token, subject}; used by the sealed
// records that carry a provider session.
[[nodiscard]] std::string login_session_to_json(const LoginSession& session);

// The accepted return path ("/" for none or empty), or nothing for a text that could send the
// browser elsewhere: not starting with "/", starting with "//", with a backslash, a control or
// white-space character, or longer than 2048 bytes.
[[nodiscard]] std::optional<std::string> safe_return_path(const std::optional<std::string_view>& text);

// A browser-facing sign-in step that failed, reported back by a redirect.
struct LoginFailure {
  std::optional<std::string> slug;
  std::optional<std::string> step_up_return_to;
  std::string_view code;

  [[nodiscard]] static LoginFailure for_organisation(std::optional<std::string> slug, std::string_view code) {
    return LoginFailure{std::move(slug), std::nullopt, code};
  }
  [[nodiscard]] static LoginFailure for_step_up(std::string return_to, std::string_view code) {
    return LoginFailure{std::nullopt, std::move(return_to), code};
  }
};

// Where the browser goes after a failure: the step-up path with "step_up_error=", else
// "/login/{slug}?error=", else "/login?error=". A slug or path that is not safe to echo into a
// Location header (anything but a plain slug, or a return path that safe_return_path refuses)
// falls back to "/login?error=", and the code is percent-encoded.
[[nodiscard]] std::string login_failure_location(const LoginFailure& failure);

}  // namespace ruk::identity
