#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>

#include "ruk/base/unicode_text.hpp"
#include "ruk/extract/office_package.hpp"
#include "ruk/extract/office_readers.hpp"
#include "ruk/extract/xml_reader.hpp"

namespace ruk::extract {

namespace {

// How a number is shown: as it is, as a percentage, or as a date and/or time.
struct NumberStyle {
  enum class Kind : std::uint8_t { kPlain, kPercent, kDateTime };
  Kind kind = Kind::kPlain;
  bool date = false;
  bool time = false;
  bool seconds = false;
  bool elapsed = false;  // hours are not wrapped at 24
};

NumberStyle date_time(bool date, bool time, bool seconds, bool elapsed) {
  return {NumberStyle::Kind::kDateTime, date, time, seconds, elapsed};
}

NumberStyle builtin_style(std::uint32_t id) {
  switch (id) {
    case 9:
    case 10: return {NumberStyle::Kind::kPercent};
    case 14:
    case 15:
    case 16:
    case 17: return date_time(true, false, false, false);
    case 18:
    case 20: return date_time(false, true, false, false);
    case 19:
    case 21:
    case 45:
    case 47: return date_time(false, true, true, false);
    case 22: return date_time(true, true, false, false);
    case 46: return date_time(false, true, true, true);
    default: return {};
  }
}

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The style a custom format code asks for, from its first section.
NumberStyle classify_format(std::string_view code) {
  bool percent = false, date = false, hours = false, seconds = false, elapsed = false;
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = lower_ascii(code[i]);
    if (c == ';') break;
    if (c == '"') {
      const auto close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;
    } else if (c == '%') {
      percent = true;
    } else if (c == 'd' || c == 'y') {
      date = true;
    } else if (c == 'h') {
      hours = true;
    } else if (c == 's') {
      seconds = true;
    } else if (c == '[') {
      const auto close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      const auto inside = code.substr(i + 1, close - i - 1);
      const bool time_only = !inside.empty() && std::all_of(inside.begin(), inside.end(), [](char ch) {
        const char l = lower_ascii(ch);
        return l == 'h' || l == 'm' || l == 's';
      });
      if (time_only) {
        elapsed = true;
        for (const char ch : inside) {
          if (lower_ascii(ch) == 'h') hours = true;
          if (lower_ascii(ch) == 's') seconds = true;
        }
      }
      i = close;
    }
  }
  if (hours || seconds) return date_time(date, true, seconds, elapsed && !date);
  if (date || elapsed) return date_time(date, elapsed, false, elapsed && !date);
  if (percent) return {NumberStyle::Kind::kPercent};
  return {};
}

std::optional<std::uint32_t> read_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint64_t> read_index(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> read_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string_view trim(std::string_view text) { return trim_unicode_whitespace(text); }

// The decimal point moved two places in the shortest text of the number, so no rounding is added.
std::string percentage_text(double x) {
  char buffer[400];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(x), std::chars_format::fixed);
  std::string_view digits(buffer, static_cast<std::size_t>(end - buffer));
  const auto point = digits.find('.');
  std::string whole(digits.substr(0, point));
  std::string fraction(point == std::string_view::npos ? std::string_view() : digits.substr(point + 1));
  while (fraction.size() < 2) fraction.push_back('0');
  whole += fraction.substr(0, 2);
  fraction.erase(0, 2);
  const auto first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  std::string out = x < 0 ? "-" : "";
  out += whole;
  if (!fraction.empty()) out += "." + fraction;
  return out + "%";
}

std::string two_digits(std::int64_t value) { return value < 10 ? "0" + std::to_string(value) : std::to_string(value); }

// The proleptic Gregorian date of a count of days since 1970-01-01.
std::string civil_date(std::int64_t days) {
  days += 719'468;
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const std::int64_t doe = days - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1'460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  std::string y = std::to_string(year);
  while (y.size() < 4) y.insert(0, "0");
  return y + "-" + two_digits(month) + "-" + two_digits(day);
}

std::string date_time_text(double value, const NumberStyle& style, bool date1904) {
  const auto s = static_cast<std::int64_t>(std::llround(value * 86'400.0));
  std::string out;
  if (style.date) {
    const std::int64_t d = s / 86'400;
    if (date1904) {
      out = civil_date(d - 24'107);
    } else if (s >= 5'184'000 && s < 5'270'400) {
      out = "1900-02-29";  // the day the 1900 system counts though it never was
    } else {
      out = civil_date(s >= 5'184'000 ? d - 25'569 : d - 25'568);
    }
  }
  if (style.time) {
    const std::int64_t of_day = s % 86'400;
    const std::int64_t hours = style.elapsed ? s / 3'600 : of_day / 3'600;
    std::string time = two_digits(hours) + ":" + two_digits((of_day / 60) % 60);
    if (style.seconds) time += ":" + two_digits(of_day % 60);
    out += out.empty() ? time : " " + time;
  }
  return out;
}

std::optional<std::uint32_t> column_from_reference(std::string_view reference) {
  std::uint32_t column = 0;
  std::size_t letters = 0;
  for (const char c : reference) {
    const char l = lower_ascii(c);
    if (l < 'a' || l > 'z') break;
    column = column * 26 + static_cast<std::uint32_t>(l - 'a' + 1);
    ++letters;
  }
  if (letters == 0 || letters > 3) return std::nullopt;
  return column;
}

std::string column_letters(std::uint32_t column) {
  std::string letters;
  while (column > 0) {
    --column;
    letters.insert(letters.begin(), static_cast<char>('A' + column % 26));
    column /= 26;
  }
  return letters;
}

struct Workbook {
  struct Sheet {
    std::string name;
    std::string relationship_id;
  };
  std::vector<Sheet> sheets;
  bool date1904 = false;
  std::string strings;            // every shared string, one after another
  std::vector<std::size_t> ends;  // where each ends in `strings`
  std::vector<NumberStyle> styles;

  [[nodiscard]] std::string shared_string(std::size_t index) const {
    if (index >= ends.size()) return {};
    const std::size_t start = index == 0 ? 0 : ends[index - 1];
    return strings.substr(start, ends[index] - start);
  }
};

bool is_open_tag(const XmlEvent& event) {
  return event.kind == XmlEvent::Kind::kStart || event.kind == XmlEvent::Kind::kEmpty;
}

Result<void, ExtractError> read_workbook_part(std::string_view xml, Workbook& book) {
  XmlReader reader(xml);
  while (auto event = reader.next()) {
    if (!is_open_tag(*event)) continue;
    const auto name = local_name(event->name);
    if (name == "workbookPr") {
      const auto flag = xml_attribute(*event, "date1904");
      book.date1904 = flag == "true" || flag == "1";
    } else if (name == "sheet") {
      auto sheet_name = xml_attribute(*event, "name");
      auto id = prefixed_attribute(*event, "id");
      if (sheet_name && id) book.sheets.push_back({std::move(*sheet_name), std::move(*id)});
    }
  }
  if (!reader.ok()) return fail(ExtractError::kUnreadable);
  return {};
}

Result<void, ExtractError> read_shared_strings(std::string_view xml, Workbook& book) {
  XmlReader reader(xml);
  bool capturing = false;
  bool in_phonetic = false;
  while (auto event = reader.next()) {
    const auto name = local_name(event->name);
    switch (event->kind) {
      case XmlEvent::Kind::kStart:
        if (name == "t") capturing = !in_phonetic;
        if (name == "rPh") in_phonetic = true;
        break;
      case XmlEvent::Kind::kEnd:
        if (name == "t") capturing = false;
        if (name == "rPh") in_phonetic = false;
        if (name == "si") book.ends.push_back(book.strings.size());
        break;
      case XmlEvent::Kind::kEmpty:
        if (name == "si") book.ends.push_back(book.strings.size());
        break;
      case XmlEvent::Kind::kText:
      case XmlEvent::Kind::kReference:
        if (capturing) append_xml_text(*event, book.strings);
        break;
    }
  }
  if (!reader.ok()) return fail(ExtractError::kUnreadable);
  return {};
}

Result<void, ExtractError> read_cell_formats(std::string_view xml, Workbook& book) {
  XmlReader reader(xml);
  bool in_cell_formats = false;
  std::vector<std::uint32_t> format_ids;
  std::map<std::uint32_t, NumberStyle> custom;
  while (auto event = reader.next()) {
    const auto name = local_name(event->name);
    if (event->kind == XmlEvent::Kind::kEnd && name == "cellXfs") in_cell_formats = false;
    if (!is_open_tag(*event)) continue;
    if (name == "cellXfs" && event->kind == XmlEvent::Kind::kStart) {
      in_cell_formats = true;
    } else if (name == "xf" && in_cell_formats) {
      const auto id = xml_attribute(*event, "numFmtId");
      format_ids.push_back(id ? read_unsigned(*id).value_or(0) : 0);
    } else if (name == "numFmt") {
      const auto id = xml_attribute(*event, "numFmtId");
      const auto code = xml_attribute(*event, "formatCode");
      const auto number = id ? read_unsigned(*id) : std::nullopt;
      if (number && code) custom[*number] = classify_format(*code);
    }
  }
  if (!reader.ok()) return fail(ExtractError::kUnreadable);
  for (const auto id : format_ids) {
    const auto found = custom.find(id);
    book.styles.push_back(found != custom.end() ? found->second : builtin_style(id));
  }
  return {};
}

class SheetReader {
 public:
  SheetReader(const Workbook& book, std::string& out) : book_(book), out_(out) {}

  Result<void, ExtractError> read(std::string_view xml) {
    XmlReader reader(xml);
    while (auto event = reader.next()) {
      if (!handle(*event)) return {};  // a limit ended the sheet
    }
    if (!reader.ok()) return fail(ExtractError::kUnreadable);
    return {};
  }

 private:
  enum class Capture : std::uint8_t { kNone, kValue, kFormula, kInlineText };
  struct Cell {
    std::string reference;
    std::optional<std::string> type;
    std::uint32_t style = 0;
    std::uint32_t column = 0;
    std::string value;
    std::string formula;
    std::optional<std::string> shared_index;
  };

  // False once the sheet ends early.
  bool handle(const XmlEvent& event) {
    const auto name = local_name(event.name);
    switch (event.kind) {
      case XmlEvent::Kind::kStart:
        if (name == "row") {
          const auto r = xml_attribute(event, "r");
          const auto number = r ? read_unsigned(*r) : std::nullopt;
          row_ = number ? *number : row_ + 1;
          cells_.clear();
          column_ = 0;
        } else if (name == "rPh") {
          in_phonetic_ = true;
        } else if (name == "is") {
          in_inline_ = true;
        } else if (name == "c") {
          begin_cell(event);
        } else if (name == "v") {
          capture_ = Capture::kValue;
        } else if (name == "f") {
          capture_ = Capture::kFormula;
          note_shared_formula(event);
        } else if (name == "t" && in_inline_ && !in_phonetic_) {
          capture_ = Capture::kInlineText;
        }
        break;
      case XmlEvent::Kind::kEmpty:
        if (name == "c") {
          const auto r = xml_attribute(event, "r");
          const auto column = r ? column_from_reference(*r) : std::nullopt;
          column_ = column ? *column : column_ + 1;
        } else if (name == "f") {
          note_shared_formula(event);
        }
        break;
      case XmlEvent::Kind::kEnd:
        if (name == "rPh") {
          in_phonetic_ = false;
        } else if (name == "is") {
          in_inline_ = false;
        } else if (name == "v" || name == "f" || name == "t") {
          capture_ = Capture::kNone;
        } else if (name == "c") {
          finish_cell();
        } else if (name == "row") {
          return write_row();
        }
        break;
      case XmlEvent::Kind::kText:
      case XmlEvent::Kind::kReference:
        if (cell_ && (capture_ == Capture::kValue || capture_ == Capture::kInlineText)) {
          append_xml_text(event, cell_->value);
        } else if (cell_ && capture_ == Capture::kFormula) {
          append_xml_text(event, cell_->formula);
        }
        break;
    }
    return true;
  }

  void begin_cell(const XmlEvent& event) {
    Cell cell;
    const auto r = xml_attribute(event, "r");
    if (r) {
      const auto column = column_from_reference(*r);
      cell.column = column ? *column : column_ + 1;
      cell.reference = *r;
    } else {
      cell.column = column_ + 1;
      cell.reference = column_letters(cell.column) + std::to_string(row_);
    }
    column_ = cell.column;
    cell.type = xml_attribute(event, "t");
    const auto style = xml_attribute(event, "s");
    cell.style = style ? read_unsigned(*style).value_or(0) : 0;
    cell_ = std::move(cell);
  }

  void note_shared_formula(const XmlEvent& event) {
    if (cell_ && xml_attribute(event, "t") == "shared") cell_->shared_index = xml_attribute(event, "si");
  }

  void finish_cell() {
    if (!cell_) return;
    Cell cell = std::move(*cell_);
    cell_.reset();
    if (cell.shared_index) {
      if (!cell.formula.empty()) {
        shared_formulas_[*cell.shared_index] = {cell.formula, cell.reference};
      } else if (const auto found = shared_formulas_.find(*cell.shared_index); found != shared_formulas_.end()) {
        cell.formula = found->second.first + " shared from " + found->second.second;
      }
    }
    if (cell.column > kMaxSheetColumn) return;
    std::string text = cell_value(cell);
    if (!cell.formula.empty()) text += (text.empty() ? "(=" : " (=") + cell.formula + ")";
    if (!text.empty()) cells_.emplace_back(cell.column, std::move(text));
  }

  std::string cell_value(const Cell& cell) const {
    if (cell.type == "b") {
      const auto value = trim(cell.value);
      if (value == "1") return "TRUE";
      if (value == "0") return "FALSE";
      return std::string(value);
    }
    if (cell.type == "s") {
      const auto index = read_index(trim(cell.value));
      return index ? book_.shared_string(*index) : std::string();
    }
    if (cell.type && cell.type != "n") return cell.value;
    const NumberStyle style = cell.style < book_.styles.size() ? book_.styles[cell.style] : NumberStyle{};
    if (style.kind == NumberStyle::Kind::kPlain) return cell.value;
    const auto number = read_number(trim(cell.value));
    if (style.kind == NumberStyle::Kind::kPercent) {
      return number && std::isfinite(*number) ? percentage_text(*number) : cell.value;
    }
    if (!number || !(*number >= 0 && *number <= 2'958'466)) return cell.value;
    return date_time_text(*number, style, book_.date1904);
  }

  bool write_row() {
    if (!cells_.empty()) {
      if (rows_written_ >= kMaxSheetRows) {
        out_ += "Rows from " + std::to_string(row_) + " on not read\n";
        return false;
      }
      std::stable_sort(cells_.begin(), cells_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      out_ += std::to_string(row_) + ":";
      std::size_t next = 0;
      for (std::uint32_t column = 1; column <= cells_.back().first; ++column) {
        out_ += column == 1 ? " " : " | ";
        bool first = true;
        while (next < cells_.size() && cells_[next].first == column) {
          if (!first) out_ += " | ";
          out_ += cells_[next++].second;
          first = false;
        }
      }
      out_ += "\n";
      ++rows_written_;
    }
    if (out_.size() >= kMaxRawTextBytes) {
      out_ += "Rows after " + std::to_string(row_) + " not read\n";
      return false;
    }
    return true;
  }

  const Workbook& book_;
  std::string& out_;
  std::uint32_t row_ = 0;
  std::uint32_t column_ = 0;
  std::vector<std::pair<std::uint32_t, std::string>> cells_;
  std::optional<Cell> cell_;
  std::size_t rows_written_ = 0;
  std::map<std::string, std::pair<std::string, std::string>> shared_formulas_;
  Capture capture_ = Capture::kNone;
  bool in_inline_ = false;
  bool in_phonetic_ = false;
};

std::string related_part(const std::vector<PartRelationship>& relationships, std::string_view type,
                         std::string_view fallback) {
  for (const auto& relationship : relationships)
    if (relationship_type_is(relationship.type, type)) return relationship.target;
  return std::string(fallback);
}

}  // namespace

Result<std::string, ExtractError> spreadsheet_text(std::string_view bytes) {
  auto archive = RUK_TRY(DocumentArchive::open(bytes));
  const auto workbook_xml = RUK_TRY(archive.read("xl/workbook.xml"));
  if (!workbook_xml) return fail(ExtractError::kUnreadable);
  Workbook book;
  RUK_CHECK(read_workbook_part(*workbook_xml, book));
  const auto relationships = RUK_TRY(archive.relationships("xl/workbook.xml"));
  if (const auto strings = RUK_TRY(archive.read(related_part(relationships, "sharedStrings", "xl/sharedStrings.xml"))))
    RUK_CHECK(read_shared_strings(*strings, book));
  if (const auto styles = RUK_TRY(archive.read(related_part(relationships, "styles", "xl/styles.xml"))))
    RUK_CHECK(read_cell_formats(*styles, book));

  std::string out;
  for (const auto& sheet : book.sheets) {
    if (out.size() >= kMaxRawTextBytes) {
      out += "Sheets from " + sheet.name + " on not read\n";
      break;
    }
    const auto found = std::find_if(relationships.begin(), relationships.end(), [&](const PartRelationship& r) {
      return r.id == sheet.relationship_id && relationship_type_is(r.type, "worksheet");
    });
    if (found == relationships.end()) continue;
    const auto xml = RUK_TRY(archive.read(found->target));
    if (!xml) continue;
    out += "Sheet: " + sheet.name + "\n";
    SheetReader reader(book, out);
    RUK_CHECK(reader.read(*xml));
  }
  return out;
}

}  // namespace ruk::extract
