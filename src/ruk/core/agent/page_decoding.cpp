#include "ruk/core/agent/page_decoding.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/agent/readable_article.hpp"
#include "ruk/core/agent/web_encoding.hpp"

namespace ruk::agent {
namespace {

// The DFA of the patterns over a 5 MiB page needs more than RE2's default budget.
constexpr std::int64_t kPatternMemory = 64LL << 20;
constexpr std::size_t kMetaSniffBytes = 1024;

RE2::Options pattern_options(bool bytes) {
  RE2::Options options;
  options.set_max_mem(kPatternMemory);
  options.set_log_errors(false);
  if (bytes) options.set_encoding(RE2::Options::EncodingLatin1);
  return options;
}

const RE2& meta_charset_pattern() {
  static const RE2 pattern(R"re((?i)<meta[^>]+charset\s*=\s*["']?([A-Za-z0-9_.:-]+))re", pattern_options(true));
  return pattern;
}
const RE2& hidden_content_pattern() {
  static const RE2 pattern(
      R"re((?is)<(script|style|noscript|template|svg)\b.*?</(script|style|noscript|template|svg)\s*>|<!--.*?-->)re",
      pattern_options(false));
  return pattern;
}
const RE2& title_pattern() {
  static const RE2 pattern(R"re((?is)<title[^>]*>(.*?)</title>)re", pattern_options(false));
  return pattern;
}

std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

WebEncoding encoding_or_utf8(std::string_view label) { return encoding_for_label(label).value_or(utf8_encoding()); }

// The header's charset parameter decides, even when it names nothing known; then the meta tag
// within the first 1024 bytes; then UTF-8.
WebEncoding chosen_encoding(std::string_view content_type, std::string_view body) {
  std::string_view rest = content_type;
  while (true) {
    const std::size_t semi = rest.find(';');
    const std::string_view piece = trim_ascii(rest.substr(0, semi));
    if (piece.starts_with("charset=")) {
      std::string_view label = piece.substr(8);
      while (label.starts_with('"')) label.remove_prefix(1);
      while (label.ends_with('"')) label.remove_suffix(1);
      return encoding_or_utf8(label);
    }
    if (semi == std::string_view::npos) break;
    rest = rest.substr(semi + 1);
  }
  std::string label;
  const std::string_view head = body.substr(0, std::min(body.size(), kMetaSniffBytes));
  if (RE2::PartialMatch(head, meta_charset_pattern(), &label)) return encoding_or_utf8(label);
  return utf8_encoding();
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t found = text.find(from, at);
    if (found == std::string::npos) break;
    out.append(text, at, found - at);
    out += to;
    at = found + from.size();
  }
  if (at == 0) return;
  out.append(text, at, std::string::npos);
  text = std::move(out);
}

// The length of the UTF-8 sequence at `at` when it encodes a White_Space character, else 0.
std::size_t whitespace_at(std::string_view text, std::size_t at) {
  const auto b = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0U; };
  const unsigned c = b(0);
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
  if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && b(1) == 0x80 && (b(2) <= 0x8A || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF)) return 3;
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// Every run of white space as one space, trimmed.
std::string normalised_line(std::string_view line) {
  std::string out;
  bool space = false;
  for (std::size_t i = 0; i < line.size();) {
    if (const std::size_t n = whitespace_at(line, i); n > 0) {
      space = true;
      i += n;
      continue;
    }
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(line[i++]);
  }
  return out;
}

bool has_absolute_form(std::string_view url) {
  const std::size_t colon = url.find("://");
  if (colon == 0 || colon == std::string_view::npos) return false;
  return std::all_of(url.begin(), url.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  });
}

bool is_passed_through(std::string_view media) {
  static constexpr std::array<std::string_view, 6> kTypes = {"text/plain", "text/markdown",   "text/csv",
                                                             "text/xml",   "application/xml", "application/json"};
  return std::find(kTypes.begin(), kTypes.end(), media) != kTypes.end();
}

}  // namespace

std::string strip_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_tag = false;
  for (const char c : text) {
    if (c == '<') {
      in_tag = true;
    } else if (c == '>' && in_tag) {
      in_tag = false;
    } else if (!in_tag) {
      out.push_back(c);
    }
  }
  static constexpr std::pair<std::string_view, std::string_view> kEntities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&#x27;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
  for (const auto& [entity, character] : kEntities) replace_all(out, entity, character);
  return std::string(trim_unicode_whitespace(out));
}

PlainPage plain_page_text(std::string_view html) {
  PlainPage page;
  std::string title;
  if (RE2::PartialMatch(html, title_pattern(), &title)) page.title = strip_tags(title);

  std::string text(html);
  RE2::GlobalReplace(&text, hidden_content_pattern(), " ");
  for (const std::string_view tag : {"<br", "</p", "</div", "</li", "</h", "</tr"}) {
    replace_all(text, tag, "\n" + std::string(tag));
  }
  const std::string stripped = strip_tags(text);

  std::string_view rest = stripped;
  while (true) {
    const std::size_t end = rest.find('\n');
    std::string line = normalised_line(rest.substr(0, end));
    if (!line.empty()) {
      if (!page.text.empty()) page.text.push_back('\n');
      page.text += line;
    }
    if (end == std::string_view::npos) break;
    rest = rest.substr(end + 1);
  }
  return page;
}

Result<FetchedPage, PageDecodeError> decode_page(std::string url, std::string_view content_type, std::string_view body) {
  const std::string_view media = trim_ascii(content_type.substr(0, content_type.find(';')));
  const bool html = media == "text/html" || media == "application/xhtml+xml";
  if (!html && !is_passed_through(media)) {
    return std::unexpected(PageDecodeError{PageDecodeError::Kind::kUnsupportedContent, std::string(media)});
  }
  const std::string decoded = decode_web_text(body, chosen_encoding(content_type, body));

  FetchedPage page;
  std::string text;
  if (!html) {
    text = decoded;
  } else if (auto article = has_absolute_form(url) ? extract_readable_article(decoded, url) : std::nullopt) {
    page.title = std::string(trim_unicode_whitespace(article->title));
    text = std::move(article->markdown);
  } else {
    PlainPage plain = plain_page_text(decoded);
    page.title = std::move(plain.title);
    text = std::move(plain.text);
  }

  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return std::unexpected(PageDecodeError{PageDecodeError::Kind::kUnreadable, {}});
  const std::size_t characters = count_code_points(trimmed);
  if (characters >= kPageTextCharacters) {
    page.omitted_chars = characters - kPageTextCharacters;
    page.text = first_code_points(trimmed, kPageTextCharacters);
  } else {
    page.text = std::string(trimmed);
  }
  page.url = std::move(url);
  return page;
}

}  // namespace ruk::agent
