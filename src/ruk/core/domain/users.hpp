// User records as every path that makes or changes a person builds them: a new record with its
// normalised e-mail and search prefixes, keeping those two in step with the name and e-mail, and
// the language codes a person's locale is read as. Pure functions over values; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/locale.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::domain {

// A new person: a fresh time-ordered id, the e-mail trimmed, active with an identity and invited
// without one, created and updated `now`, search prefixes filled. The display name is taken as
// given (callers check and trim it first).
[[nodiscard]] store::UserRecord new_user_record(std::string_view organisation_id, std::string_view email,
                                                std::string_view display_name, store::Role role,
                                                std::optional<store::UserIdentity> identity, Instant now);

// Recomputes `email_lower` from `email` and the sorted, de-duplicated prefixes (1 to 32 characters)
// of the lower-cased e-mail, of the whole lower-cased name and of each of its words.
void refresh_user_search_prefixes(store::UserRecord& user);

// One of the seven language codes: the trimmed, lower-cased tag up to its first "-" or "_";
// "en" when absent or not supported (so "EN_us" is "en", " de " is "de", "pt-BR" is "en").
[[nodiscard]] store::Locale normalize_locale(const std::optional<std::string>& tag);

// The stored locale read as a language code: trimmed, ASCII letters lower-cased, and accepted only
// when exactly one of the seven codes.
[[nodiscard]] std::optional<store::Locale> parse_locale(std::string_view text);

}  // namespace ruk::domain
