#include "ruk/api/http/localised_text.hpp"

#include <array>

#include "ruk/api/http/headers.hpp"
#include "ruk/api/http/json_body.hpp"

namespace ruk::api {

namespace {
constexpr std::array<std::string_view, 7> kCodes{"en", "de", "fr", "es", "it", "el", "hu"};
}

std::string_view localized_text(const LocalisedText& text, Locale locale) {
  switch (locale) {
    case Locale::kEn: return text.en;
    case Locale::kDe: return text.de;
    case Locale::kFr: return text.fr;
    case Locale::kEs: return text.es;
    case Locale::kIt: return text.it;
    case Locale::kEl: return text.el.empty() ? text.en : text.el;
    case Locale::kHu: return text.hu.empty() ? text.en : text.hu;
  }
  return text.en;
}

LocalisedText same_text_all_locales(std::string_view text) {
  std::string t(text);
  return LocalisedText{t, t, t, t, t, t, t};
}

std::string_view normalize_locale(std::optional<std::string_view> tag) {
  if (!tag) return "en";
  std::string lowered = ascii_lower(trim_http_whitespace(*tag));
  std::string_view primary = lowered;
  primary = primary.substr(0, primary.find_first_of("-_"));
  for (auto code : kCodes) {
    if (code == primary) return code;
  }
  return "en";
}

std::optional<Locale> parse_locale(std::string_view code) {
  std::string lowered = ascii_lower(trim_http_whitespace(code));
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    if (kCodes[i] == lowered) return static_cast<Locale>(i);
  }
  return std::nullopt;
}

Result<LocalisedText, std::string> localised_text_from_json(const boost::json::value& value) {
  auto reader = ObjectReader::open(value, "struct LocalisedText", kCodes, false);
  if (!reader) return fail(reader.error());
  LocalisedText out;
  std::string* fields[] = {&out.en, &out.de, &out.fr, &out.es, &out.it, &out.el, &out.hu};
  for (std::size_t i = 0; i < kCodes.size(); ++i) {
    if (i < 5) {
      auto text = reader->required_string(kCodes[i]);
      if (!text) return fail(text.error());
      *fields[i] = std::move(*text);
    } else {
      auto text = reader->optional_string(kCodes[i]);
      if (!text) return fail(text.error());
      *fields[i] = text->value_or("");
    }
  }
  return out;
}

boost::json::object localised_text_json(const LocalisedText& text) {
  return boost::json::object{{"de", text.de}, {"el", text.el}, {"en", text.en}, {"es", text.es},
                             {"fr", text.fr}, {"hu", text.hu}, {"it", text.it}};
}

}  // namespace ruk::api
