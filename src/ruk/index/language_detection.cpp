#include "ruk/index/language_detection.hpp"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <climits>

namespace ruk::index {

std::optional<DetectedLanguage> detect_language(std::string_view text) {
  if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
  CLD2::Language languages[3];
  int percents[3] = {0, 0, 0};
  double scores[3] = {0, 0, 0};
  int text_bytes = 0;
  bool reliable = false;
  int valid_prefix = 0;
  const CLD2::Language found = CLD2::ExtDetectLanguageSummaryCheckUTF8(
      text.data(), static_cast<int>(text.size()), true, &hints, 0, languages, percents, scores, nullptr, &text_bytes,
      &reliable, &valid_prefix);
  if (found == CLD2::UNKNOWN_LANGUAGE) return std::nullopt;
  const auto lang = parse_lang(CLD2::LanguageCode(found));
  if (!lang) return std::nullopt;
  return DetectedLanguage{*lang, reliable ? percents[0] / 100.0 : 0.0};
}

Lang choose_language(std::string_view text, Lang fallback) {
  const auto detected = detect_language(text);
  if (detected && detected->confidence >= 0.5) return detected->lang;
  return lang_or_english(fallback);
}

}  // namespace ruk::index
