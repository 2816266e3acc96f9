// Turning an uploaded document into plain text for the full-text index: the reader chosen by the
// exact media type (HTML, PDF, word-processing, presentation and spreadsheet packages, plain text
// and text-like types), then one normalisation (white space collapsed per line, empty lines
// dropped, at most 200,000 characters). CPU-bound and synchronous; PDFs are read by a child
// process. Stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/extract/extract_error.hpp"

namespace ruk::extract {

// The most characters of text kept.
inline constexpr std::size_t kMaxTextCharacters = 200'000;

[[nodiscard]] Result<std::string, ExtractError> extract_text(std::string_view media_type, std::string_view bytes);

// Whether some reader takes the media type (compared exactly: no parameters, case-sensitive).
[[nodiscard]] bool has_reader(std::string_view media_type);

// Lines split at "\n" (a "\r" before it dropped), white space collapsed to single spaces with
// none at either end, empty lines left out, cut after 200,000 characters; empty text is kEmpty.
[[nodiscard]] Result<std::string, ExtractError> normalise_text(std::string_view raw);

}  // namespace ruk::extract
