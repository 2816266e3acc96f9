// A fetched web page as the text the model reads: the page's encoding chosen (byte-order mark,
// header, meta tag, UTF-8) and decoded, HTML written as the Markdown of its readable article or,
// failing that, as plain text with its title, text media types passed through, at most 60,000
// characters kept. Pure; safe from any thread (the constant patterns are compiled once).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"

namespace ruk::agent {

inline constexpr std::size_t kPageTextCharacters = 60'000;

struct FetchedPage {
  std::string url;
  std::string title;
  std::string text;  // trimmed, never empty, at most kPageTextCharacters characters
  std::uint64_t omitted_chars = 0;
};

struct PageDecodeError {
  enum class Kind : std::uint8_t { kUnsupportedContent, kUnreadable };
  Kind kind = Kind::kUnreadable;
  std::string media_type;  // kUnsupportedContent
};

// `content_type` is the response's Content-Type value as received; its media type is compared
// byte for byte.
[[nodiscard]] Result<FetchedPage, PageDecodeError> decode_page(std::string url, std::string_view content_type,
                                                               std::string_view body);

// Text with its tags dropped (an unclosed "<" drops the rest), then the entities &lt; &gt; &quot;
// &#39; &#x27; &nbsp; &amp; replaced in that order, each once; trimmed.
[[nodiscard]] std::string strip_tags(std::string_view text);
// An HTML page as plain lines, and its title, without reading it as an article.
struct PlainPage {
  std::string title;
  std::string text;
};
[[nodiscard]] PlainPage plain_page_text(std::string_view html);

}  // namespace ruk::agent
