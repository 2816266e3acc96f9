// One small pull reader of XML for the parts of office packages: start, end and empty-element
// tags, text and entity references in document order; comments, processing instructions, the
// XML declaration and CDATA sections are passed over; a document type declaration is refused, so
// no entity is ever defined by a document. Malformed XML is an error. Reads a view of the bytes
// it was given, which must outlive it. One reader per thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ruk::extract {

struct XmlEvent {
  enum class Kind : std::uint8_t { kStart, kEnd, kEmpty, kText, kReference };
  Kind kind = Kind::kText;
  std::string_view name;        // the qualified name, for tags
  std::string_view attributes;  // the raw attributes of a start or empty tag
  std::string_view text;        // the text, or the reference's name ("lt", "#60", "#x3C")
};

// The part of a qualified name after its prefix ("w:t" gives "t").
[[nodiscard]] std::string_view local_name(std::string_view qualified);

class XmlReader {
 public:
  explicit XmlReader(std::string_view document) : document_(document) {}

  // The next event; none at the end of a well-formed document; false in `ok()` after an error.
  [[nodiscard]] std::optional<XmlEvent> next();
  [[nodiscard]] bool ok() const { return ok_; }

 private:
  std::optional<XmlEvent> failed();
  std::optional<XmlEvent> markup();

  std::string_view document_;
  std::size_t at_ = 0;
  std::size_t depth_ = 0;
  std::string open_;  // the names of the open elements, each followed by '\0'
  bool ok_ = true;
};

// The decoded value of the attribute with exactly this qualified name (prefix included); none
// when absent or when its value has an unknown reference.
[[nodiscard]] std::optional<std::string> xml_attribute(const XmlEvent& tag, std::string_view name);
// The value of the first attribute whose name has a prefix and the local part `local`.
[[nodiscard]] std::optional<std::string> prefixed_attribute(const XmlEvent& tag, std::string_view local);

// Appends a text event as it is (invalid UTF-8 as U+FFFD), and a reference as its character: the
// five predefined entities and numeric references; any other reference appends nothing.
void append_xml_text(const XmlEvent& event, std::string& out);

}  // namespace ruk::extract
