// Which language a text is written in, by the compact language detector: one of the index's
// languages with a confidence from 0 to 1, or none for another language or too little text.
// Stateless and thread-safe.
#pragma once

#include <optional>
#include <string_view>

#include "ruk/index/vocabulary.hpp"

namespace ruk::index {

struct DetectedLanguage {
  Lang lang = Lang::kEn;
  double confidence = 0;
};

// None when the detector finds no language, or one the index does not stem. An unreliable
// detection (too little text, a mix) has confidence 0.
[[nodiscard]] std::optional<DetectedLanguage> detect_language(std::string_view text);

// The language whose stemmed fields a document gets: the detected one when it is sure enough
// (confidence at least 0.5), else the document's own.
[[nodiscard]] Lang choose_language(std::string_view text, Lang fallback);

}  // namespace ruk::index
