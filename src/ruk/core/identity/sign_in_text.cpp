#include "ruk/core/identity/sign_in_text.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "ruk/base/form_urlencoded.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::identity {

std::string normalise_identifier(std::string_view text) { return unicode_lower(trim_unicode_whitespace(text)); }

bool has_control_or_whitespace(std::string_view text) {
  return !is_valid_utf8(text) || has_control_characters(text) || has_unicode_whitespace(text);
}
namespace {

constexpr std::array<std::string_view, 50> kReservedSlugs = {
    "about",   "account",  "accounts", "organisation", "organisations", "admin",   "administrator", "api",
    "app",     "apps",     "assets",   "auth",         "billing",       "blog",    "cdn",           "dashboard",
    "dev",     "docs",     "help",     "home",         "internal",      "ruk",     "legal",         "login",
    "logout",  "mail",     "new",      "oauth",        "page",          "pricing", "privacy",       "public",
    "register", "root",    "security", "settings",     "signin",        "signup",  "sso",           "staging",
    "static",  "status",   "support",  "system",       "team",          "terms",   "test",          "user",
    "users",   "www"};

}  // namespace

Result<std::string, SlugProblem> normalise_slug(std::string_view text) {
  std::string slug = normalise_identifier(text);
  if (slug.size() < 3 || slug.size() > 40 || slug.front() == '-' || slug.back() == '-') {
    return fail(SlugProblem::kInvalid);
  }
  for (char c : slug) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return fail(SlugProblem::kInvalid);
  }
  if (std::find(kReservedSlugs.begin(), kReservedSlugs.end(), slug) != kReservedSlugs.end()) {
    return fail(SlugProblem::kReserved);
  }
  return slug;
}

std::optional<PasswordLengthProblem> password_length_problem(std::string_view password) {
  const auto n = count_code_points(password);
  if (n < kMinPasswordLength) return PasswordLengthProblem::kTooShort;
  if (n > kMaxPasswordLength) return PasswordLengthProblem::kTooLong;
  return std::nullopt;
}

std::string passkey_rp_id(std::string_view public_address) {
  auto parsed = boost::urls::parse_absolute_uri(public_address);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return "localhost";
  std::string host(parsed->encoded_host());
  std::transform(host.begin(), host.end(), host.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return host;
}

std::string otpauth_component(std::string_view text) {
  std::string encoded = form_urlencode(text);
  std::string out;
  out.reserve(encoded.size());
  for (char c : encoded) {
    if (c == '+') {
      out += "%20";
    } else {
      out += c;
    }
  }
  return out;
}

std::string rewrite_otpauth_uri(std::string_view address, std::string_view organisation_name, std::string_view email) {
  auto parsed = boost::urls::parse_absolute_uri(address);
  if (!parsed) return std::string(address);
  FormPairs pairs;
  bool has_secret = false;
  for (auto& [key, value] : parse_form_urlencoded(parsed->encoded_query())) {
    if (key == "issuer") continue;
    if (key == "secret") has_secret = true;
    pairs.emplace_back(std::move(key), std::move(value));
  }
  if (!has_secret) return std::string(address);
  pairs.emplace_back("issuer", "Ruk");
  std::string label = std::string(email) + " (" + std::string(organisation_name) + ")";
  std::string out = "otpauth://totp/" + otpauth_component("Ruk") + ":" + otpauth_component(label) + "?";
  bool first = true;
  for (const auto& [key, value] : pairs) {
    if (!first) out += '&';
    first = false;
    out += otpauth_component(key) + "=" + otpauth_component(value);
  }
  return out;
}

std::optional<std::pair<std::string, std::string>> callback_code_and_state(std::string_view url) {
  auto parsed = boost::urls::parse_absolute_uri(url);
  if (!parsed) return std::nullopt;
  std::optional<std::string> code;
  std::optional<std::string> state;
  for (auto& [key, value] : parse_form_urlencoded(parsed->encoded_query())) {
    if (key == "code") code = std::move(value);
    if (key == "state") state = std::move(value);
  }
  if (!code || !state) return std::nullopt;
  return std::pair{std::move(*code), std::move(*state)};
}

}  // namespace ruk::identity
