// A pull tokenizer of XML text that keeps what the source says: attribute values and text come
// raw, character references undecoded. It reads no document type definition and fetches nothing:
// a DOCTYPE is skipped whole. Malformed markup ends the stream with an error.
// One tokenizer per text; not shared between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/result.hpp"

namespace ruk::images::svg {

struct XmlToken {
  enum class Kind : std::uint8_t {
    kSkipped,       // an XML declaration, processing instruction, comment or DOCTYPE
    kElementStart,  // "<" and a name: `prefix`, `local`
    kAttribute,     // `prefix`, `local`, `value` (raw, without its quotes)
    kOpenEnd,       // ">" closing a start tag
    kEmptyEnd,      // "/>"
    kCloseTag,      // "</" `prefix`:`local` ">"
    kText,          // `value` raw
    kCdata,         // `value`: the content
  };
  Kind kind = Kind::kSkipped;
  std::string_view prefix;
  std::string_view local;
  std::string_view value;
};

class XmlTokenizer {
 public:
  explicit XmlTokenizer(std::string_view text) : text_(text) {}
  // The next token, none at the end, or an error for malformed markup.
  [[nodiscard]] Result<std::optional<XmlToken>, std::string> next();

 private:
  enum class State : std::uint8_t { kContent, kInTag };
  Result<XmlToken, std::string> markup();
  Result<XmlToken, std::string> in_tag();
  Result<std::pair<std::string_view, std::string_view>, std::string> qualified_name();
  void skip_space();
  [[nodiscard]] bool at(std::string_view s) const { return text_.substr(pos_).starts_with(s); }

  std::string_view text_;
  std::size_t pos_ = 0;
  State state_ = State::kContent;
};

}  // namespace ruk::images::svg
