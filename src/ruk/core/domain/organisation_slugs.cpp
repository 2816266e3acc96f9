#include "ruk/core/domain/organisation_slugs.hpp"

#include <algorithm>
#include <array>

#include "ruk/base/unicode_text.hpp"

namespace ruk::domain {

namespace {

// Names the app's own pages and services use, which no organisation may take as its address.
constexpr std::array<std::string_view, 50> kReserved = {
    "about",    "account", "accounts", "organisation", "organisations", "admin",   "administrator", "api",
    "app",      "apps",    "assets",   "auth",         "billing",       "blog",    "cdn",           "dashboard",
    "dev",      "docs",    "help",     "home",         "internal",      "ruk",     "legal",         "login",
    "logout",   "mail",    "new",      "oauth",        "page",          "pricing", "privacy",       "public",
    "register", "root",    "security", "settings",     "signin",        "signup",  "sso",           "staging",
    "static",   "status",  "support",  "system",       "team",          "terms",   "test",          "user",
    "users",    "www"};

}  // namespace

bool is_slug_shaped(std::string_view text, std::size_t min, std::size_t max) {
  if (text.size() < min || text.size() > max) return false;
  if (text.front() == '-' || text.back() == '-') return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

std::string normalise_slug(std::string_view text) { return unicode_lower(trim_unicode_whitespace(text)); }

bool is_reserved_slug(std::string_view slug) {
  return std::find(kReserved.begin(), kReserved.end(), slug) != kReserved.end();
}

std::variant<std::string, SlugRefusal> check_organisation_slug(std::string_view text) {
  std::string slug = normalise_slug(text);
  if (!is_slug_shaped(slug, 3, 40)) return SlugRefusal::kInvalid;
  if (is_reserved_slug(slug)) return SlugRefusal::kReserved;
  return slug;
}

}  // namespace ruk::domain
