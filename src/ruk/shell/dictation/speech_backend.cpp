#include "ruk/shell/dictation/speech_backend.hpp"

namespace ruk::shell::dictation {

std::string_view error_code(DictationError error) {
  switch (error) {
    case DictationError::kNotAllowed: return "not-allowed";
    case DictationError::kUnavailable: return "unavailable";
    case DictationError::kFailed: return "failed";
  }
  return "failed";
}

std::string normalise_locale_tag(std::string_view tag) {
  std::string out(tag);
  for (char& c : out) {
    if (c == '_') c = '-';
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view language_subtag(std::string_view normalised) {
  return normalised.substr(0, normalised.find('-'));
}

std::optional<std::string> match_locale(std::string_view tag, const std::vector<std::string>& supported,
                                        std::string_view current_locale) {
  const std::string wanted = normalise_locale_tag(tag);
  for (const auto& id : supported)
    if (normalise_locale_tag(id) == wanted) return id;
  const std::string language(language_subtag(wanted));
  const std::string current = normalise_locale_tag(current_locale);
  if (language_subtag(current) == language) {
    for (const auto& id : supported)
      if (normalise_locale_tag(id) == current) return id;
  }
  for (const auto& id : supported)
    if (language_subtag(normalise_locale_tag(id)) == language) return id;
  return std::nullopt;
}

}  // namespace ruk::shell::dictation
