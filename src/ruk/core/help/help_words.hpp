// The words of help texts and questions: accents dropped, lower-cased, "ß" as "ss", cut at
// anything that is neither a letter nor a digit; the stop words of each language; and the
// five-character terms the index and the queries share. Pure functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/help/help_bundle.hpp"

namespace ruk::help {

[[nodiscard]] std::vector<std::string> normalise_help_query(std::string_view text);
[[nodiscard]] bool is_help_stop_word(HelpLanguage language, std::string_view word);
// The normalised words without stop words, each cut to its first five characters (repeats kept).
[[nodiscard]] std::vector<std::string> help_terms(HelpLanguage language, std::string_view text);

}  // namespace ruk::help
