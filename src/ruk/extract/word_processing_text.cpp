#include "ruk/extract/office_package.hpp"
#include "ruk/extract/office_readers.hpp"
#include "ruk/extract/table_layout.hpp"
#include "ruk/extract/xml_reader.hpp"

namespace ruk::extract {

// Only the main document part: headers, footers, notes, comments and embedded objects are left
// out, and so is text outside text runs (field instructions).
Result<std::string, ExtractError> word_processing_text(std::string_view bytes) {
  auto archive = RUK_TRY(DocumentArchive::open(bytes));
  const auto document = RUK_TRY(archive.read("word/document.xml"));
  if (!document) return fail(ExtractError::kUnreadable);
  std::string out;
  TableLayout table(out);
  bool in_text = false;
  XmlReader reader(*document);
  while (auto event = reader.next()) {
    switch (event->kind) {
      case XmlEvent::Kind::kStart:
        if (event->name == "w:tr") {
          table.row_start();
        } else if (event->name == "w:tc") {
          table.cell_start();
        } else if (event->name == "w:t") {
          in_text = true;
        }
        break;
      case XmlEvent::Kind::kEnd:
        if (event->name == "w:t") {
          in_text = false;
        } else if (event->name == "w:tr") {
          table.row_end();
        } else if (event->name == "w:p") {
          table.line_break();
        }
        break;
      case XmlEvent::Kind::kEmpty:
        if (event->name == "w:br" || event->name == "w:cr") {
          table.line_break();
        } else if (event->name == "w:tab") {
          out.push_back('\t');
        }
        break;
      case XmlEvent::Kind::kText:
      case XmlEvent::Kind::kReference:
        if (in_text) append_xml_text(*event, out);
        break;
    }
  }
  if (!reader.ok()) return fail(ExtractError::kUnreadable);
  return out;
}

}  // namespace ruk::extract
