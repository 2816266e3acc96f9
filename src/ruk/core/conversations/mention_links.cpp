#include "ruk/core/conversations/mention_links.hpp"

#include <algorithm>
#include <utility>

namespace ruk::conversations {
namespace {

constexpr std::string_view kUserMarker = "](ruk-user:";
constexpr std::string_view kAgentMarker = "](ruk-agent:";

bool is_id_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The length of the id starting at `from` when a ")" closes it; none otherwise.
std::optional<std::size_t> closed_id_length(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && is_id_char(text[end])) ++end;
  if (end == from || end >= text.size() || text[end] != ')') return std::nullopt;
  return end - from;
}

}  // namespace

std::vector<std::string> mentioned_participants(std::string_view text) {
  std::vector<std::pair<std::size_t, std::string>> found;
  for (const auto& [marker, kind] : {std::pair{kUserMarker, std::string_view("user:")},
                                     std::pair{kAgentMarker, std::string_view("agent:")}}) {
    for (std::size_t at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + marker.size())) {
      const std::size_t id_start = at + marker.size();
      if (auto length = closed_id_length(text, id_start)) {
        found.emplace_back(at, std::string(kind) + std::string(text.substr(id_start, *length)));
      }
    }
  }
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> keys;
  for (auto& [_, key] : found) {
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(std::move(key));
  }
  return keys;
}

std::string rewrite_mention_links(
    std::string_view text,
    const std::function<std::optional<std::string>(std::string_view label, std::string_view key)>& replace) {
  std::string out;
  out.reserve(text.size());
  std::string_view rest = text;
  while (true) {
    const std::size_t close = rest.find("](ruk-");
    if (close == std::string_view::npos) {
      out += rest;
      return out;
    }
    const std::string_view target = rest.substr(close + 2);
    std::string_view kind;
    std::size_t scheme = 0;
    if (target.starts_with("ruk-user:")) {
      kind = "user:";
      scheme = 9;
    } else if (target.starts_with("ruk-agent:")) {
      kind = "agent:";
      scheme = 10;
    }
    std::optional<std::size_t> id_length;
    if (!kind.empty()) id_length = closed_id_length(rest, close + 2 + scheme);
    // The last "[" before the "](" whose run of backslashes in front of it is even.
    std::optional<std::size_t> open;
    for (std::size_t limit = close; limit > 0;) {
      const std::size_t bracket = rest.rfind('[', limit - 1);
      if (bracket == std::string_view::npos) break;
      std::size_t slashes = 0;
      while (slashes < bracket && rest[bracket - 1 - slashes] == '\\') ++slashes;
      if (slashes % 2 == 0) {
        open = bracket;
        break;
      }
      limit = bracket;
    }
    if (id_length && open) {
      const std::size_t end = close + 2 + scheme + *id_length + 1;  // just past ")"
      out += rest.substr(0, *open);
      const std::string key = std::string(kind) + std::string(rest.substr(close + 2 + scheme, *id_length));
      const std::string_view label = rest.substr(*open + 1, close - *open - 1);
      if (auto replacement = replace(label, key)) {
        out += *replacement;
      } else {
        out += rest.substr(*open, end - *open);
      }
      rest = rest.substr(end);
    } else {
      out += rest.substr(0, close + 2);
      rest = rest.substr(close + 2);
    }
  }
}

}  // namespace ruk::conversations
