// Texts kept in every interface language at once, and picking the one to show. Values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>

#include "ruk/base/result.hpp"
#include "ruk/core/store/records/locale.hpp"
#include "ruk/core/store/records/localised_text.hpp"

namespace ruk::api {

using store::Locale;

using store::LocalisedText;

// The text for the locale; Greek and Hungarian fall back to English when they hold none.
[[nodiscard]] std::string_view localized_text(const LocalisedText& text, Locale locale);
[[nodiscard]] LocalisedText same_text_all_locales(std::string_view text);

// "en" unless the tag's primary subtag (before "-" or "_", trimmed, lower-cased) is supported.
[[nodiscard]] std::string_view normalize_locale(std::optional<std::string_view> tag);
// The locale whose code equals the trimmed, ASCII-lower-cased code exactly.
[[nodiscard]] std::optional<Locale> parse_locale(std::string_view code);

// Reads the seven members; en, de, fr, es and it are required ("missing field `de`").
[[nodiscard]] Result<LocalisedText, std::string> localised_text_from_json(const boost::json::value& value);
[[nodiscard]] boost::json::object localised_text_json(const LocalisedText& text);

}  // namespace ruk::api
