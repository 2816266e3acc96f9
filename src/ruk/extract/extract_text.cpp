#include "ruk/extract/extract_text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <array>

#include "ruk/base/unicode_text.hpp"
#include "ruk/extract/html_text.hpp"
#include "ruk/extract/office_readers.hpp"
#include "ruk/extract/pdf_text.hpp"

namespace ruk::extract {

namespace {

constexpr std::string_view kWord = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
constexpr std::string_view kPresentation = "application/vnd.openxmlformats-officedocument.presentationml.presentation";
constexpr std::string_view kSpreadsheet = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";

// Types read as plain text though they are not text/*: their source is kept, not interpreted.
constexpr std::array<std::string_view, 6> kSourceTypes = {"image/svg+xml",    "application/sql",
                                                          "application/xml",  "application/json",
                                                          "application/yaml", "application/x-ipynb+json"};

enum class Reader : std::uint8_t { kNone, kHtml, kPdf, kWord, kPresentation, kSpreadsheet, kPlain };

Reader reader_of(std::string_view media_type) {
  if (media_type == "text/html") return Reader::kHtml;
  if (media_type == "application/pdf") return Reader::kPdf;
  if (media_type == kWord) return Reader::kWord;
  if (media_type == kPresentation) return Reader::kPresentation;
  if (media_type == kSpreadsheet) return Reader::kSpreadsheet;
  if (media_type.starts_with("text/")) return Reader::kPlain;
  for (const auto type : kSourceTypes)
    if (media_type == type) return Reader::kPlain;
  return Reader::kNone;
}

bool is_white_space(UChar32 c) { return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0; }

// Appends one line with its runs of white space as single spaces and none at either end.
void append_collapsed(std::string_view line, std::string& out) {
  bool pending_space = false;
  bool any = false;
  for (std::size_t i = 0; i < line.size();) {
    const std::size_t start = i;
    auto index = static_cast<int32_t>(i);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(line.data()), index, static_cast<int32_t>(line.size()), c);
    i = static_cast<std::size_t>(index);
    if (is_white_space(c)) {
      pending_space = any;
      continue;
    }
    if (pending_space) out.push_back(' ');
    pending_space = false;
    any = true;
    out.append(line.substr(start, i - start));
  }
}

}  // namespace

bool has_reader(std::string_view media_type) { return reader_of(media_type) != Reader::kNone; }

Result<std::string, ExtractError> normalise_text(std::string_view raw_bytes) {
  const std::string raw = lossy_utf8(raw_bytes);
  std::string out;
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at <= raw.size() && characters < kMaxTextCharacters) {
    std::size_t end = raw.find('\n', at);
    if (end == std::string::npos) end = raw.size();
    std::string_view line = std::string_view(raw).substr(at, end - at);
    if (line.ends_with('\r') && end < raw.size()) line.remove_suffix(1);
    std::string collapsed;
    append_collapsed(line, collapsed);
    if (!collapsed.empty()) {
      if (!out.empty()) {
        out.push_back('\n');
        ++characters;
      }
      out += collapsed;
      characters += count_code_points(collapsed);
    }
    at = end + 1;
  }
  if (characters > kMaxTextCharacters) out = first_code_points(out, kMaxTextCharacters);
  while (out.ends_with('\n')) out.pop_back();
  if (out.empty()) return fail(ExtractError::kEmpty);
  return out;
}

Result<std::string, ExtractError> extract_text(std::string_view media_type, std::string_view bytes) {
  std::string raw;
  switch (reader_of(media_type)) {
    case Reader::kNone: return fail(ExtractError::kUnsupported);
    case Reader::kHtml: raw = html_to_text(bytes); break;
    case Reader::kPdf: raw = RUK_TRY(pdf_text(bytes)); break;
    case Reader::kWord: raw = RUK_TRY(word_processing_text(bytes)); break;
    case Reader::kPresentation: raw = RUK_TRY(presentation_text(bytes)); break;
    case Reader::kSpreadsheet: raw = RUK_TRY(spreadsheet_text(bytes)); break;
    case Reader::kPlain: raw = lossy_utf8(bytes); break;
  }
  return normalise_text(raw);
}

}  // namespace ruk::extract
