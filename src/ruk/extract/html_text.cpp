#include "ruk/extract/html_text.hpp"

#include "ruk/base/unicode_text.hpp"

namespace ruk::extract {

namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

std::string decode_entities(std::string_view run) {
  std::string text(run);
  replace_all(text, "&nbsp;", " ");
  replace_all(text, "&lt;", "<");
  replace_all(text, "&gt;", ">");
  replace_all(text, "&quot;", "\"");
  replace_all(text, "&#39;", "'");
  replace_all(text, "&apos;", "'");
  // Last, so an escaped ampersand never starts another entity.
  replace_all(text, "&amp;", "&");
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string html_to_text(std::string_view bytes) {
  const std::string text = lossy_utf8(bytes);
  // Tags are matched on a copy with ASCII letters lowered; offsets are the same in both.
  const std::string lower = ascii_lower(text);
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] != '<') {
      const std::size_t next = text.find('<', at);
      const std::size_t end = next == std::string::npos ? text.size() : next;
      out += decode_entities(std::string_view(text).substr(at, end - at));
      at = end;
      continue;
    }
    std::size_t from = at;
    for (const std::string_view element : {"script", "style"}) {
      if (std::string_view(lower).substr(at + 1).starts_with(element)) {
        const std::size_t closing = lower.find("</" + std::string(element), at);
        if (closing == std::string::npos) return out;
        from = closing;
        break;
      }
    }
    const std::size_t close = text.find('>', from);
    if (close == std::string::npos) return out;
    out.push_back(' ');
    at = close + 1;
  }
  return out;
}

}  // namespace ruk::extract
