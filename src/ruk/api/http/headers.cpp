#include "ruk/api/http/headers.hpp"

#include <algorithm>

namespace ruk::api {

namespace {

char lower_char(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool name_equals(std::string_view stored_lower, std::string_view name) {
  if (stored_lower.size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (stored_lower[i] != lower_char(name[i])) return false;
  }
  return true;
}

}  // namespace

bool is_visible_ascii(std::string_view text, bool allow_tab) {
  for (unsigned char c : text) {
    if (c == '\t' && allow_tab) continue;
    if (c < 0x20 || c > 0x7E) return false;
  }
  return true;
}

bool is_valid_header_value(std::string_view text) {
  for (unsigned char c : text) {
    if (c == '\t') continue;
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower_char(c);
  return out;
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_char(a[i]) != lower_char(b[i])) return false;
  }
  return true;
}

bool ascii_icontains(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= haystack.size(); ++i) {
    if (ascii_iequals(haystack.substr(i, needle.size()), needle)) return true;
  }
  return false;
}

std::string_view trim_http_whitespace(std::string_view text) {
  auto is_ws = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_ws(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ws(text.back())) text.remove_suffix(1);
  return text;
}

Headers::Headers(std::initializer_list<Entry> entries) {
  for (const auto& [name, value] : entries) add(name, value);
}

std::optional<std::string_view> Headers::get(std::string_view name) const {
  for (const auto& [n, v] : entries_) {
    if (name_equals(n, name)) return std::string_view(v);
  }
  return std::nullopt;
}

std::vector<std::string_view> Headers::get_all(std::string_view name) const {
  std::vector<std::string_view> out;
  for (const auto& [n, v] : entries_) {
    if (name_equals(n, name)) out.emplace_back(v);
  }
  return out;
}

bool Headers::contains(std::string_view name) const { return get(name).has_value(); }

void Headers::add(std::string_view name, std::string value) { entries_.emplace_back(ascii_lower(name), std::move(value)); }

void Headers::set(std::string_view name, std::string value) {
  auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return name_equals(e.first, name); });
  if (it == entries_.end()) {
    add(name, std::move(value));
    return;
  }
  it->second = std::move(value);
  auto rest = std::remove_if(it + 1, entries_.end(), [&](const Entry& e) { return name_equals(e.first, name); });
  entries_.erase(rest, entries_.end());
}

void Headers::remove(std::string_view name) {
  std::erase_if(entries_, [&](const Entry& e) { return name_equals(e.first, name); });
}

}  // namespace ruk::api
