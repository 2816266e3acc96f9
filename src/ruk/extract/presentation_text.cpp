#include <algorithm>
#include <charconv>
#include <optional>

#include "ruk/base/unicode_text.hpp"
#include "ruk/extract/office_package.hpp"
#include "ruk/extract/office_readers.hpp"
#include "ruk/extract/table_layout.hpp"
#include "ruk/extract/xml_reader.hpp"

namespace ruk::extract {

namespace {

// The number of a slide part named "ppt/slides/slide<N>.xml".
std::optional<std::uint32_t> slide_number(std::string_view name) {
  constexpr std::string_view kPrefix = "ppt/slides/slide";
  constexpr std::string_view kSuffix = ".xml";
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix) || name.size() <= kPrefix.size() + kSuffix.size())
    return std::nullopt;
  std::string_view digits = name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The slides in the order the presentation lists them, or else by their numbers.
Result<std::vector<std::string>, ExtractError> slide_order(DocumentArchive& archive) {
  const auto presentation = RUK_TRY(archive.read("ppt/presentation.xml"));
  if (presentation) {
    std::vector<std::string> references;
    XmlReader reader(*presentation);
    while (auto event = reader.next()) {
      if ((event->kind == XmlEvent::Kind::kStart || event->kind == XmlEvent::Kind::kEmpty) &&
          local_name(event->name) == "sldId")
        references.push_back(prefixed_attribute(*event, "id").value_or(""));
    }
    if (!reader.ok()) return fail(ExtractError::kUnreadable);
    const auto relationships = RUK_TRY(archive.relationships("ppt/presentation.xml"));
    std::vector<std::string> slides;
    for (const auto& reference : references) {
      const auto found = std::find_if(relationships.begin(), relationships.end(),
                                      [&](const PartRelationship& r) { return !reference.empty() && r.id == reference; });
      if (found == relationships.end()) break;
      slides.push_back(found->target);
    }
    if (!references.empty() && slides.size() == references.size()) return slides;
  }
  std::vector<std::pair<std::uint32_t, std::string>> numbered;
  for (auto& name : archive.names())
    if (auto number = slide_number(name)) numbered.emplace_back(*number, std::move(name));
  std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> slides;
  for (auto& [number, name] : numbered) slides.push_back(std::move(name));
  return slides;
}

// The text of a slide or notes part; `allowed` says whether text of a placeholder type is taken.
template <class Allowed>
Result<std::string, ExtractError> shape_text(std::string_view xml, Allowed&& allowed) {
  std::string out;
  TableLayout table(out);
  std::optional<std::string> placeholder;
  bool in_text = false;
  XmlReader reader(xml);
  while (auto event = reader.next()) {
    const auto name = local_name(event->name);
    const bool take = allowed(placeholder);
    switch (event->kind) {
      case XmlEvent::Kind::kStart:
        if (name == "sp" || name == "graphicFrame") {
          placeholder.reset();
        } else if (name == "ph") {
          placeholder = xml_attribute(*event, "type").value_or("obj");
        } else if (name == "t") {
          in_text = take;
        } else if (name == "tr") {
          if (take) table.row_start();
        } else if (name == "tc") {
          if (take) table.cell_start();
        }
        break;
      case XmlEvent::Kind::kEmpty:
        if (name == "ph") {
          placeholder = xml_attribute(*event, "type").value_or("obj");
        } else if (name == "br") {
          if (take) table.line_break();
        }
        break;
      case XmlEvent::Kind::kEnd:
        if (name == "t") {
          in_text = false;
        } else if (name == "p" || name == "br") {
          if (take) table.line_break();
        } else if (name == "tr") {
          if (take) table.row_end();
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

bool on_slide(const std::optional<std::string>& placeholder) {
  return !placeholder || (*placeholder != "dt" && *placeholder != "ftr" && *placeholder != "sldNum");
}

bool in_notes_body(const std::optional<std::string>& placeholder) { return placeholder == "body"; }

}  // namespace

Result<std::string, ExtractError> presentation_text(std::string_view bytes) {
  auto archive = RUK_TRY(DocumentArchive::open(bytes));
  const auto slides = RUK_TRY(slide_order(archive));
  std::string out;
  std::size_t number = 0;
  for (const auto& slide : slides) {
    ++number;
    if (out.size() >= kMaxRawTextBytes) {
      out += "Slides from " + std::to_string(number) + " on not read\n";
      break;
    }
    const auto xml = RUK_TRY(archive.read(slide));
    if (!xml) continue;
    out += "Slide " + std::to_string(number) + "\n";
    out += RUK_TRY(shape_text(*xml, on_slide));
    out += "\n";
    const auto relationships = RUK_TRY(archive.relationships(slide));
    const auto notes = std::find_if(relationships.begin(), relationships.end(),
                                    [](const PartRelationship& r) { return relationship_type_is(r.type, "notesSlide"); });
    if (notes == relationships.end()) continue;
    const auto notes_xml = RUK_TRY(archive.read(notes->target));
    if (!notes_xml) continue;
    const std::string text = RUK_TRY(shape_text(*notes_xml, in_notes_body));
    if (!trim_unicode_whitespace(text).empty()) out += "Notes:\n" + text + "\n";
  }
  return out;
}

}  // namespace ruk::extract
