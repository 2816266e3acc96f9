#include "ruk/core/agent/file_text_window.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "ruk/core/agent/file_tool_results.hpp"

namespace ruk::agent {
namespace bj = boost::json;
namespace {

constexpr std::string_view kPdf = "application/pdf";
constexpr std::string_view kWord = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
constexpr std::string_view kPowerPoint = "application/vnd.openxmlformats-officedocument.presentationml.presentation";
constexpr std::string_view kExcel = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
constexpr std::uint64_t kPdfLimit = 4'194'304;
constexpr std::uint64_t kOfficeLimit = 33'554'432;

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The byte position after `count` characters from `from`, or the end.
std::size_t advance_characters(std::string_view text, std::size_t from, std::uint64_t count) {
  std::size_t at = from;
  while (at < text.size() && count > 0) {
    ++at;
    while (at < text.size() && is_continuation(text[at])) ++at;
    --count;
  }
  return at;
}

std::string escaped_attribute(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::string load_hint(std::string_view format, std::string_view content_type) {
  const auto library = office_reader_library(content_type);
  if (!library) return {};
  return fmt::format(fmt::runtime(format), "load_into_sandbox", *library);
}

}  // namespace

WindowBounds window_bounds(std::optional<std::int64_t> offset, std::optional<std::int64_t> max_chars) {
  WindowBounds bounds;
  if (offset && *offset > 0) bounds.offset = static_cast<std::uint64_t>(*offset);
  if (max_chars) {
    bounds.max_chars = *max_chars < 1 ? 1 : std::min(static_cast<std::uint64_t>(*max_chars), kMaxWindowCharacters);
  }
  return bounds;
}

std::uint64_t text_read_limit(const WindowBounds& bounds) {
  const std::uint64_t characters = bounds.offset + bounds.max_chars;  // below 2^63 + 50,000: no overflow
  return std::min(characters > kTextReadLimitBytes ? kTextReadLimitBytes : 4 * characters, kTextReadLimitBytes);
}

TextWindow cut_text_window(std::string_view text, const WindowBounds& bounds, bool cut_by_bytes) {
  TextWindow window;
  window.offset = bounds.offset;
  const std::size_t start = advance_characters(text, 0, bounds.offset);
  const std::size_t end = advance_characters(text, start, bounds.max_chars);
  window.text = std::string(text.substr(start, end - start));
  window.truncated = end < text.size() || cut_by_bytes;
  if (window.truncated) {
    const auto taken = static_cast<std::uint64_t>(
        std::count_if(window.text.begin(), window.text.end(), [](char c) { return !is_continuation(c); }));
    window.next_offset = bounds.offset + taken;
  }
  return window;
}

std::string file_element(std::string_view file_id, std::string_view name, std::string_view window) {
  return fmt::format("<file id=\"{}\" name=\"{}\">\n{}\n</file>", escaped_attribute(file_id), escaped_attribute(name),
                     window);
}

// Keys are answered in byte order of their names.
bj::object read_file_answer(const ReadFileIdentity& file, const TextWindow& window, bool complete,
                            std::string_view content_type) {
  bj::object answer;
  if (!window.truncated && !complete) {
    answer["cut_off"] = fmt::format(
        "Ruk keeps only the first {} characters of a document's text, and {} reached that limit, so it may go on past "
        "what was read.{}",
        kExtractedTextCharacters, file.name,
        load_hint(" To read all of it, load it with {} if you have it and read it with {}.", content_type));
  }
  answer["file_id"] = file.file_id;
  answer["name"] = file.name;
  answer["next_offset"] = window.next_offset ? bj::value(*window.next_offset) : bj::value(nullptr);
  answer["offset"] = window.offset;
  answer["text"] = file_element(file.file_id, file.name, window.text);
  answer["truncated"] = window.truncated;
  add_version_and_link(answer, file.file_id, file.version);
  std::vector<std::string_view> keys;
  for (const auto& entry : answer) keys.push_back(entry.key());
  std::sort(keys.begin(), keys.end());
  bj::object sorted;
  for (const auto key : keys) sorted[key] = answer.at(key);
  return sorted;
}

bool reads_extracted_text(std::string_view content_type) {
  return content_type == kPdf || content_type == kWord || content_type == kPowerPoint || content_type == kExcel;
}

std::optional<std::string_view> office_reader_library(std::string_view content_type) {
  if (content_type == kWord) return "python-docx";
  if (content_type == kPowerPoint) return "python-pptx";
  if (content_type == kExcel) return "openpyxl";
  return std::nullopt;
}

bool over_extraction_limit(std::string_view content_type, std::uint64_t size) {
  return size > (content_type == kPdf ? kPdfLimit : kOfficeLimit);
}

std::string text_unavailable_message(std::string_view name, std::string_view content_type, std::uint64_t size,
                                     ExtractionState state) {
  const std::string hint = load_hint(" If you have {}, load the file with it and read it with {}.", content_type);
  if (over_extraction_limit(content_type, size)) {
    return fmt::format("{} is over the {} MiB Ruk extracts text from.{}", name, content_type == kPdf ? 4 : 32, hint);
  }
  if (state == ExtractionState::kNotExtractedHere) return fmt::format("Ruk doesn't extract the text of {} here.{}", name, hint);
  return fmt::format(
      "Ruk hasn't extracted the text of {} yet: it may still be queued, or the file may be damaged, or only pictures. "
      "Try again in a minute.{}",
      name, hint);
}

}  // namespace ruk::agent
