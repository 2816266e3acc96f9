#include "ruk/core/agent/current_names.hpp"

#include <algorithm>
#include <set>

#include <boost/json/object.hpp>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/agent/file_links.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

constexpr std::size_t kMaxLookups = 200;

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t lf = text.find('\n', at);
    std::string_view line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return lines;
}

std::vector<NamedParticipant> names_in_author_block(std::string_view text) {
  std::vector<NamedParticipant> found;
  std::optional<std::string> user;
  for (const std::string_view line : lines_of(text)) {
    if (line == "</ruk_author>") break;
    if (line.size() >= 18 && line.starts_with("participant: user:")) {
      user = std::string(line.substr(18));
    } else if (line.size() >= 6 && line.starts_with("name: ") && user) {
      found.push_back({*user, std::string(line.substr(6)), false});
    }
  }
  return found;
}

std::vector<NamedParticipant> names_in_names_block(std::string_view text) {
  std::vector<NamedParticipant> found;
  for (const std::string_view line : lines_of(text)) {
    if (line.size() < 20 || !line.starts_with("- participant: user:")) continue;
    const std::string_view rest = line.substr(20);
    const auto separator = rest.find(", name: ");
    if (separator == std::string_view::npos) continue;
    found.push_back({std::string(rest.substr(0, separator)), std::string(rest.substr(separator + 8)), false});
  }
  return found;
}

std::vector<NamedParticipant> names_in_mentions(std::string_view text) {
  std::vector<NamedParticipant> found;
  for (const auto& link : find_prefixed_links(text, "ruk-user:")) {
    if (link.target.empty() || link.is_image) continue;
    std::string_view label = link.label;
    if (label.starts_with('@')) label.remove_prefix(1);
    found.push_back({std::string(link.target), std::string(label), true});
  }
  return found;
}

std::string markdown_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '[' || c == '\\' || c == ']') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

void collect_from_content(const bj::value& content, bool structured, std::vector<NamedParticipant>& namings) {
  if (const auto* text = content.if_string()) {
    auto found = names_in_text(*text, false, 0);
    namings.insert(namings.end(), found.begin(), found.end());
    return;
  }
  const auto* blocks = content.if_array();
  if (!blocks) return;
  const std::size_t n = blocks->size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto* block = (*blocks)[i].if_object();
    if (!block) continue;
    const auto* type = block->if_contains("type");
    if (!type || !type->is_string()) continue;
    if (type->get_string() == "tool_result") {
      if (const auto* inner = block->if_contains("content")) collect_from_content(*inner, false, namings);
    } else if (type->get_string() == "text") {
      const auto* text = block->if_contains("text");
      if (!text || !text->is_string()) continue;
      auto found = names_in_text(text->get_string(), structured && i + 1 < n, i);
      namings.insert(namings.end(), found.begin(), found.end());
    }
  }
}

}  // namespace

std::string sanitise_display_name(std::string_view name) {
  const std::string first = first_code_points(name, 80);
  std::string out;
  for (std::size_t i = 0; i < first.size(); ++i) {
    const auto c = static_cast<unsigned char>(first[i]);
    if (c == '<') {
      out += "\u2039";
    } else if (c == '>') {
      out += "\u203A";
    } else if (c < 0x20 || c == 0x7F) {
      out.push_back(' ');
    } else if (c == 0xC2 && i + 1 < first.size() && static_cast<unsigned char>(first[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(first[i + 1]) <= 0x9F) {
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return std::string(trim_unicode_whitespace(out));
}

std::vector<NamedParticipant> names_in_text(std::string_view text, bool structured, std::size_t index) {
  if (structured && index == 1 && text.size() >= 12 && text.starts_with("<ruk_author>")) return names_in_author_block(text);
  if (structured && text.size() >= 11 && text.starts_with("<ruk_names>")) return names_in_names_block(text);
  return names_in_mentions(text);
}

void collect_named_participants(const bj::value& message, std::vector<NamedParticipant>& namings) {
  const auto* object = message.if_object();
  if (!object) return;
  const auto* role = object->if_contains("role");
  const bool structured = role && role->is_string() && role->get_string() == "user";
  if (const auto* content = object->if_contains("content")) collect_from_content(*content, structured, namings);
}

std::optional<std::string> current_names_block(const std::vector<NamedParticipant>& namings,
                                               const std::map<std::string, std::string>& current_names) {
  std::map<std::string, const NamedParticipant*> newest;
  for (const auto& naming : namings) newest[naming.user_id] = &naming;
  std::set<std::string> lines;
  for (const auto& [user_id, naming] : newest) {
    const auto found = current_names.find(user_id);
    if (found == current_names.end()) continue;
    const std::string current = sanitise_display_name(found->second);
    if (current.empty()) continue;
    const std::string compared = naming->markdown_escaped ? markdown_escaped(current) : current;
    if (compared == naming->written_name) continue;
    lines.insert("- participant: user:" + user_id + ", name: " + current);
  }
  if (lines.empty()) return std::nullopt;
  std::string joined;
  for (const auto& line : lines) {
    if (!joined.empty()) joined.push_back('\n');
    joined += line;
  }
  return "<ruk_names>\nThese people were renamed after earlier messages named them; their current names:\n" + joined +
         "\n</ruk_names>";
}

std::optional<std::string> build_current_names_block(const bj::array& transcript, const DisplayNameLookup& lookup) {
  std::vector<NamedParticipant> namings;
  for (const auto& message : transcript) collect_named_participants(message, namings);
  std::set<std::string> ids;
  for (const auto& naming : namings) ids.insert(naming.user_id);
  std::map<std::string, std::string> current;
  std::size_t looked_up = 0;
  for (const auto& id : ids) {
    if (looked_up++ == kMaxLookups) break;
    auto name = lookup(id);
    if (!name) return std::nullopt;
    if (*name) current[id] = **name;
  }
  return current_names_block(namings, current);
}

}  // namespace ruk::agent
