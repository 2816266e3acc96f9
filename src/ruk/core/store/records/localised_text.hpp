// A text in every interface language at once: English, German, French, Spanish and Italian always,
// Greek and Hungarian empty when untranslated. A value; stored as an object of the language codes.
#pragma once

#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"

namespace ruk::store {

struct LocalisedText {
  std::string en;
  std::string de;
  std::string fr;
  std::string es;
  std::string it;
  std::string el;  // empty: no translation, shown in English
  std::string hu;  // empty: no translation, shown in English
  friend bool operator==(const LocalisedText&, const LocalisedText&) = default;
};
RUK_DESCRIBE_RECORD(LocalisedText, en, de, fr, es, it, el, hu);

// Greek and Hungarian: a missing key reads as no translation and none is left out, but a null is
// refused like any value that is not text.
void read_translation(json::FieldReader& reader, std::string_view key, std::string& out);
void write_translation(boost::json::object& out, std::string_view key, const std::string& text);

constexpr auto json_field_forms(const LocalisedText*) {
  using T = LocalisedText;
  return std::tuple{json::custom_field(&T::el, read_translation, write_translation, json::Presence::kDefault),
                    json::custom_field(&T::hu, read_translation, write_translation, json::Presence::kDefault)};
}
constexpr json::RecordOptions json_record_options(const LocalisedText*) { return {.refuse_unknown_keys = true}; }

}  // namespace ruk::store
