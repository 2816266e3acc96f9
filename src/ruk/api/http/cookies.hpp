// Cookies of the API: their names (with the "__Host-" form over TLS), the one Set-Cookie format,
// reading a cookie, and choosing the session cookie when a browser holds several. Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ruk/api/http/headers.hpp"

namespace ruk::api {

// The base names; cookie_name() gives the form in use.
inline constexpr std::string_view kSessionCookie = "ruk_session";
inline constexpr std::string_view kOrganisationListCookie = "ruk_org";
inline constexpr std::string_view kLoginFlowCookie = "ruk_login";
inline constexpr std::string_view kAppSignInCookie = "ruk_app_sign_in";
inline constexpr std::string_view kChatFlowCookie = "ruk_chat_flow";

inline constexpr std::int64_t kOrganisationListMaxAge = 2'592'000;
inline constexpr std::int64_t kLoginFlowMaxAge = 900;
inline constexpr std::int64_t kOutsideSignInMaxAge = 600;
inline constexpr std::int64_t kShareGrantMaxAge = 3600;

// "__Host-" + base when the API is reached over TLS, else the base name.
[[nodiscard]] std::string cookie_name(bool secure, std::string_view base);
// The per-organisation session cookie's name.
[[nodiscard]] std::string organisation_session_cookie_name(bool secure, std::string_view organisation_id);
// "ruk_share_" + the first 16 hex characters of the SHA-256 of the link's token (never "__Host-").
[[nodiscard]] std::string share_cookie_name(std::string_view share_token);

// name=value; HttpOnly; SameSite=Lax[; Secure]; Path=/; Max-Age=n
[[nodiscard]] std::string build_set_cookie_value(bool secure, std::string_view name, std::string_view value,
                                                 std::int64_t max_age_seconds);
[[nodiscard]] inline std::string set_cookie_header(bool secure, std::string_view name, std::string value,
                                                   std::int64_t max_age_seconds) {
  return build_set_cookie_value(secure, name, value, max_age_seconds);
}
// The same name with an empty value and Max-Age 0.
[[nodiscard]] std::string clear_cookie_value(bool secure, std::string_view name);

// The first cookie of that exact name over all Cookie headers; empty values count as absent.
[[nodiscard]] std::optional<std::string> request_cookie(const Headers& headers, std::string_view name);

// A device is signed in to at most this many organisations; sign-in signs out the oldest beyond it.
inline constexpr std::size_t kDeviceOrganisationLimit = 10;

struct SessionCookies {
  std::optional<std::string> plain;              // last one wins
  std::vector<std::string> organisation_list;    // last list cookie wins; empty pieces dropped
  // (organisation id, token), first per organisation, ordered by the organisation list then read
  // order; at most kDeviceOrganisationLimit of them, so no caller works through more.
  std::vector<std::pair<std::string, std::string>> per_organisation;
};

[[nodiscard]] SessionCookies read_session_cookies(const Headers& headers, bool secure);

struct ChosenSessionCookie {
  std::string token;
  std::optional<std::string> organisation_id;
  friend bool operator==(const ChosenSessionCookie&, const ChosenSessionCookie&) = default;
};

[[nodiscard]] std::optional<ChosenSessionCookie> choose_session_cookie(const SessionCookies& cookies,
                                                                       std::optional<std::string_view> organisation_id);

// The `ruk-organisation` value trimmed, when it is visible ASCII and not empty.
[[nodiscard]] std::optional<std::string> organisation_header_value(const Headers& headers);

[[nodiscard]] std::optional<ChosenSessionCookie> session_cookie_token(const Headers& headers, bool secure);

}  // namespace ruk::api
