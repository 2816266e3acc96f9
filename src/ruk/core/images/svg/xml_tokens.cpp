#include "ruk/core/images/svg/xml_tokens.hpp"

namespace ruk::images::svg {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool name_start(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || u >= 0x80;
}
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

std::string malformed(std::string_view what) { return "malformed XML: " + std::string(what); }

}  // namespace

void XmlTokenizer::skip_space() {
  while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
}

Result<std::pair<std::string_view, std::string_view>, std::string> XmlTokenizer::qualified_name() {
  const std::size_t start = pos_;
  if (pos_ >= text_.size() || !name_start(text_[pos_])) return fail(malformed("a name was expected"));
  std::size_t colon = std::string_view::npos;
  while (pos_ < text_.size() && (name_char(text_[pos_]) || text_[pos_] == ':')) {
    if (text_[pos_] == ':') {
      if (colon != std::string_view::npos) return fail(malformed("a name with two colons"));
      colon = pos_;
    }
    ++pos_;
  }
  const auto name = text_.substr(start, pos_ - start);
  if (colon == std::string_view::npos) return std::pair(std::string_view(), name);
  const auto prefix = text_.substr(start, colon - start);
  const auto local = text_.substr(colon + 1, pos_ - colon - 1);
  if (prefix.empty() || local.empty() || !name_start(local.front())) return fail(malformed("a bad qualified name"));
  return std::pair(prefix, local);
}

Result<std::optional<XmlToken>, std::string> XmlTokenizer::next() {
  if (state_ == State::kInTag) return std::optional<XmlToken>(RUK_TRY(in_tag()));
  if (pos_ >= text_.size()) return std::optional<XmlToken>();
  if (text_[pos_] == '<') return std::optional<XmlToken>(RUK_TRY(markup()));
  const std::size_t start = pos_;
  const auto end = text_.find('<', pos_);
  pos_ = end == std::string_view::npos ? text_.size() : end;
  XmlToken token;
  token.kind = XmlToken::Kind::kText;
  token.value = text_.substr(start, pos_ - start);
  if (token.value.find("]]>") != std::string_view::npos) return fail(malformed("]]> in text"));
  return std::optional<XmlToken>(token);
}

Result<XmlToken, std::string> XmlTokenizer::markup() {
  XmlToken token;
  auto skip_to = [&](std::string_view terminator) -> Result<void, std::string> {
    const auto end = text_.find(terminator, pos_);
    if (end == std::string_view::npos) return fail(malformed("unterminated markup"));
    pos_ = end + terminator.size();
    return {};
  };
  if (at("<!--")) {
    pos_ += 4;
    RUK_CHECK(skip_to("-->"));
    return token;
  }
  if (at("<![CDATA[")) {
    pos_ += 9;
    const std::size_t start = pos_;
    RUK_CHECK(skip_to("]]>"));
    token.kind = XmlToken::Kind::kCdata;
    token.value = text_.substr(start, pos_ - 3 - start);
    return token;
  }
  if (at("<!DOCTYPE")) {
    // Skipped whole, internal subset included; nothing it declares is read.
    pos_ += 9;
    char quote = 0;
    int brackets = 0;
    for (; pos_ < text_.size(); ++pos_) {
      const char c = text_[pos_];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '[') {
        ++brackets;
      } else if (c == ']') {
        --brackets;
      } else if (c == '>' && brackets <= 0) {
        ++pos_;
        return token;
      }
    }
    return fail(malformed("unterminated DOCTYPE"));
  }
  if (at("<?")) {
    pos_ += 2;
    RUK_CHECK(qualified_name());
    RUK_CHECK(skip_to("?>"));
    return token;
  }
  if (at("</")) {
    pos_ += 2;
    auto [prefix, local] = RUK_TRY(qualified_name());
    skip_space();
    if (pos_ >= text_.size() || text_[pos_] != '>') return fail(malformed("a bad end tag"));
    ++pos_;
    token.kind = XmlToken::Kind::kCloseTag;
    token.prefix = prefix;
    token.local = local;
    return token;
  }
  if (at("<!")) return fail(malformed("unknown markup"));
  ++pos_;
  auto [prefix, local] = RUK_TRY(qualified_name());
  token.kind = XmlToken::Kind::kElementStart;
  token.prefix = prefix;
  token.local = local;
  state_ = State::kInTag;
  return token;
}

Result<XmlToken, std::string> XmlTokenizer::in_tag() {
  const std::size_t before = pos_;
  skip_space();
  XmlToken token;
  if (at("/>")) {
    pos_ += 2;
    state_ = State::kContent;
    token.kind = XmlToken::Kind::kEmptyEnd;
    return token;
  }
  if (at(">")) {
    pos_ += 1;
    state_ = State::kContent;
    token.kind = XmlToken::Kind::kOpenEnd;
    return token;
  }
  if (pos_ == before) return fail(malformed("attributes must be separated by white space"));
  auto [prefix, local] = RUK_TRY(qualified_name());
  skip_space();
  if (pos_ >= text_.size() || text_[pos_] != '=') return fail(malformed("an attribute without a value"));
  ++pos_;
  skip_space();
  if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) return fail(malformed("an unquoted value"));
  const char quote = text_[pos_++];
  const auto end = text_.find(quote, pos_);
  if (end == std::string_view::npos) return fail(malformed("an unterminated value"));
  token.kind = XmlToken::Kind::kAttribute;
  token.prefix = prefix;
  token.local = local;
  token.value = text_.substr(pos_, end - pos_);
  if (token.value.find('<') != std::string_view::npos) return fail(malformed("< in an attribute value"));
  pos_ = end + 1;
  return token;
}

}  // namespace ruk::images::svg
