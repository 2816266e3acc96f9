#include "ruk/extract/xml_reader.hpp"

#include <unicode/utf8.h>

#include <charconv>

#include "ruk/base/unicode_text.hpp"

namespace ruk::extract {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_name_char(char c) {
  return !is_space(c) && c != '<' && c != '>' && c != '/' && c != '=' && c != '"' && c != '\'' && c != '&' &&
         c != '!' && c != '?';
}

// Appends the character of a reference's name; false for a malformed numeric reference.
bool append_reference(std::string_view name, std::string& out) {
  if (name == "lt") {
    out.push_back('<');
  } else if (name == "gt") {
    out.push_back('>');
  } else if (name == "amp") {
    out.push_back('&');
  } else if (name == "quot") {
    out.push_back('"');
  } else if (name == "apos") {
    out.push_back('\'');
  } else if (name.starts_with('#')) {
    std::string_view digits = name.substr(1);
    int base = 10;
    if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
      digits.remove_prefix(1);
      base = 16;
    }
    std::uint32_t code = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size()) return false;
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    char buffer[U8_MAX_LENGTH];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, U8_MAX_LENGTH, static_cast<UChar32>(code), error);
    if (!error) out.append(buffer, static_cast<std::size_t>(length));
  }
  return true;
}

struct Attribute {
  std::string_view name;
  std::string_view raw_value;
};

// Walks the attributes of a tag; false when they are malformed.
template <class Visit>
bool for_each_attribute(std::string_view text, Visit&& visit) {
  std::size_t at = 0;
  while (true) {
    while (at < text.size() && is_space(text[at])) ++at;
    if (at >= text.size()) return true;
    const std::size_t start = at;
    while (at < text.size() && is_name_char(text[at])) ++at;
    if (at == start) return false;
    const std::string_view name = text.substr(start, at - start);
    while (at < text.size() && is_space(text[at])) ++at;
    if (at >= text.size() || text[at] != '=') return false;
    ++at;
    while (at < text.size() && is_space(text[at])) ++at;
    if (at >= text.size() || (text[at] != '"' && text[at] != '\'')) return false;
    const char quote = text[at++];
    const std::size_t end = text.find(quote, at);
    if (end == std::string_view::npos) return false;
    const std::string_view value = text.substr(at, end - at);
    if (value.find('<') != std::string_view::npos) return false;
    if (!visit(Attribute{name, value})) return true;
    at = end + 1;
    if (at < text.size() && !is_space(text[at])) return false;
  }
}

std::optional<std::string> decode_value(std::string_view raw) {
  std::string out;
  std::size_t at = 0;
  while (at < raw.size()) {
    const std::size_t amp = raw.find('&', at);
    if (amp == std::string_view::npos) {
      out += lossy_utf8(raw.substr(at));
      break;
    }
    out += lossy_utf8(raw.substr(at, amp - at));
    const std::size_t semicolon = raw.find(';', amp);
    if (semicolon == std::string_view::npos) return std::nullopt;
    const std::string_view name = raw.substr(amp + 1, semicolon - amp - 1);
    const std::size_t before = out.size();
    if (!append_reference(name, out)) return std::nullopt;
    if (out.size() == before && !name.starts_with('#')) return std::nullopt;  // an entity no one defined
    at = semicolon + 1;
  }
  return out;
}

}  // namespace

std::string_view local_name(std::string_view qualified) {
  const auto colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

std::optional<XmlEvent> XmlReader::failed() {
  ok_ = false;
  at_ = document_.size();
  return std::nullopt;
}

std::optional<XmlEvent> XmlReader::next() {
  while (ok_ && at_ < document_.size()) {
    const char c = document_[at_];
    if (c == '<') {
      auto event = markup();
      if (event || !ok_) return event;
      continue;  // a comment, instruction or CDATA section
    }
    if (c == '&') {
      const std::size_t semicolon = document_.find(';', at_);
      if (semicolon == std::string_view::npos) return failed();
      const std::string_view name = document_.substr(at_ + 1, semicolon - at_ - 1);
      if (name.empty() || name.find_first_of(" \t\r\n<&") != std::string_view::npos) return failed();
      at_ = semicolon + 1;
      return XmlEvent{XmlEvent::Kind::kReference, {}, {}, name};
    }
    std::size_t end = document_.find_first_of("<&", at_);
    if (end == std::string_view::npos) end = document_.size();
    const std::string_view text = document_.substr(at_, end - at_);
    at_ = end;
    return XmlEvent{XmlEvent::Kind::kText, {}, {}, text};
  }
  if (ok_ && depth_ != 0) return failed();  // elements left open
  return std::nullopt;
}

std::optional<XmlEvent> XmlReader::markup() {
  const std::string_view rest = document_.substr(at_);
  auto skip_to = [&](std::string_view terminator) -> bool {
    const std::size_t end = document_.find(terminator, at_);
    if (end == std::string_view::npos) return false;
    at_ = end + terminator.size();
    return true;
  };
  if (rest.starts_with("<!--")) {
    if (!skip_to("-->")) return failed();
    return std::nullopt;
  }
  if (rest.starts_with("<![CDATA[")) {
    if (!skip_to("]]>")) return failed();
    return std::nullopt;
  }
  if (rest.starts_with("<?")) {
    if (!skip_to("?>")) return failed();
    return std::nullopt;
  }
  if (rest.starts_with("<!")) return failed();  // a document type declaration: never read
  std::string_view inner;
  {
    // A '>' inside a quoted attribute value does not end the tag.
    char quote = 0;
    std::size_t end = at_ + 1;
    for (; end < document_.size(); ++end) {
      const char ch = document_[end];
      if (quote != 0) {
        if (ch == quote) quote = 0;
      } else if (ch == '"' || ch == '\'') {
        quote = ch;
      } else if (ch == '>') {
        break;
      }
    }
    if (end >= document_.size()) return failed();
    inner = document_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
  }
  if (inner.starts_with('/')) {
    std::string_view name = inner.substr(1);
    while (!name.empty() && is_space(name.back())) name.remove_suffix(1);
    if (depth_ == 0 || name.empty()) return failed();
    const std::size_t last = open_.rfind('\0', open_.size() - 2);
    const std::size_t start = last == std::string::npos ? 0 : last + 1;
    if (std::string_view(open_).substr(start, open_.size() - 1 - start) != name) return failed();
    open_.resize(start);
    --depth_;
    return XmlEvent{XmlEvent::Kind::kEnd, name, {}, {}};
  }
  const bool empty = inner.ends_with('/');
  if (empty) inner.remove_suffix(1);
  std::size_t name_end = 0;
  while (name_end < inner.size() && is_name_char(inner[name_end])) ++name_end;
  if (name_end == 0) return failed();
  const std::string_view name = inner.substr(0, name_end);
  const std::string_view attributes = inner.substr(name_end);
  if (!attributes.empty() && !is_space(attributes.front())) return failed();
  if (!for_each_attribute(attributes, [](const Attribute&) { return true; })) return failed();
  if (empty) return XmlEvent{XmlEvent::Kind::kEmpty, name, attributes, {}};
  open_.append(name);
  open_.push_back('\0');
  ++depth_;
  return XmlEvent{XmlEvent::Kind::kStart, name, attributes, {}};
}

std::optional<std::string> xml_attribute(const XmlEvent& tag, std::string_view name) {
  std::optional<std::string_view> raw;
  (void)for_each_attribute(tag.attributes, [&](const Attribute& attribute) {
    if (attribute.name != name) return true;
    raw = attribute.raw_value;
    return false;
  });
  if (!raw) return std::nullopt;
  return decode_value(*raw);
}

std::optional<std::string> prefixed_attribute(const XmlEvent& tag, std::string_view local) {
  std::optional<std::string_view> raw;
  (void)for_each_attribute(tag.attributes, [&](const Attribute& attribute) {
    const auto colon = attribute.name.find(':');
    if (colon == std::string_view::npos || attribute.name.substr(colon + 1) != local) return true;
    raw = attribute.raw_value;
    return false;
  });
  if (!raw) return std::nullopt;
  return decode_value(*raw);
}

void append_xml_text(const XmlEvent& event, std::string& out) {
  if (event.kind == XmlEvent::Kind::kText) {
    out += lossy_utf8(event.text);
  } else if (event.kind == XmlEvent::Kind::kReference) {
    (void)append_reference(event.text, out);
  }
}

}  // namespace ruk::extract
