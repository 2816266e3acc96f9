#include "ruk/core/domain/users.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include "ruk/base/ids.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::domain {

namespace {

constexpr std::size_t kLongestPrefix = 32;

// The non-empty runs of the text between Unicode white-space characters.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  std::int32_t word_start = -1;
  while (i < length) {
    const std::int32_t at = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    const bool space = c >= 0 && u_isUWhiteSpace(c);
    if (space && word_start >= 0) {
      words.push_back(text.substr(static_cast<std::size_t>(word_start), static_cast<std::size_t>(at - word_start)));
      word_start = -1;
    } else if (!space && word_start < 0) {
      word_start = at;
    }
  }
  if (word_start >= 0) words.push_back(text.substr(static_cast<std::size_t>(word_start)));
  return words;
}

void add_prefixes(std::string_view source, std::vector<std::string>& out) {
  const std::size_t characters = std::min(count_code_points(source), kLongestPrefix);
  for (std::size_t i = 1; i <= characters; ++i) out.push_back(first_code_points(source, i));
}

}  // namespace

void refresh_user_search_prefixes(store::UserRecord& user) {
  user.email_lower = unicode_lower(trim_unicode_whitespace(user.email));
  const std::string name = unicode_lower(user.display_name);
  std::vector<std::string> prefixes;
  add_prefixes(user.email_lower, prefixes);
  add_prefixes(name, prefixes);
  for (auto word : words_of(name)) add_prefixes(word, prefixes);
  std::sort(prefixes.begin(), prefixes.end());
  prefixes.erase(std::unique(prefixes.begin(), prefixes.end()), prefixes.end());
  user.search_prefixes = std::move(prefixes);
}

store::Locale normalize_locale(const std::optional<std::string>& tag) {
  if (!tag) return store::Locale::kEn;
  const std::string lowered = unicode_lower(trim_unicode_whitespace(*tag));
  const std::string_view language = std::string_view(lowered).substr(0, lowered.find_first_of("-_"));
  return store::enum_from_text<store::Locale>(language).value_or(store::Locale::kEn);
}

std::optional<store::Locale> parse_locale(std::string_view text) {
  std::string code(trim_unicode_whitespace(text));
  for (char& c : code)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return store::enum_from_text<store::Locale>(code);
}

store::UserRecord new_user_record(std::string_view organisation_id, std::string_view email,
                                  std::string_view display_name, store::Role role,
                                  std::optional<store::UserIdentity> identity, Instant now) {
  store::UserRecord user;
  user.id = new_uuid_v7_string();
  user.organisation_id = std::string(organisation_id);
  user.email = std::string(trim_unicode_whitespace(email));
  user.display_name = std::string(display_name);
  user.role = role;
  user.status = identity ? store::UserStatus::kActive : store::UserStatus::kInvited;
  user.created_at = now;
  user.updated_at = now;
  user.identity = std::move(identity);
  refresh_user_search_prefixes(user);
  return user;
}

}  // namespace ruk::domain
