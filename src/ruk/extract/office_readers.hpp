// The readers of the three Office Open XML formats: word-processing documents (paragraphs and
// table rows as lines), presentations (slides in order, with their notes) and spreadsheets (a
// heading per sheet, a line per row, values as a reader of the sheet sees them). Each answers the
// raw text, before the normalisation of extract_text. Stateless; safe from any thread.
#pragma once

#include <string>
#include <string_view>

#include "ruk/base/result.hpp"
#include "ruk/extract/extract_error.hpp"

namespace ruk::extract {

// Reading stops once the raw text holds this many bytes; a line says what was left out.
inline constexpr std::size_t kMaxRawTextBytes = 800'000;
inline constexpr std::size_t kMaxSheetRows = 20'000;
inline constexpr std::uint32_t kMaxSheetColumn = 256;

[[nodiscard]] Result<std::string, ExtractError> word_processing_text(std::string_view bytes);
[[nodiscard]] Result<std::string, ExtractError> presentation_text(std::string_view bytes);
[[nodiscard]] Result<std::string, ExtractError> spreadsheet_text(std::string_view bytes);

}  // namespace ruk::extract
