// HTTP header lists of in-process requests and responses: ordered (name, value) pairs whose names
// are kept in lower case, so lookups compare names without regard to case.
// A plain value; not synchronised.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruk::api {

// Whether every byte is visible ASCII (0x20..0x7E) or, when allowed, a tab.
[[nodiscard]] bool is_visible_ascii(std::string_view text, bool allow_tab = true);

// Whether a text may stand as a header value (no CR, LF or NUL, no other control bytes than tab).
[[nodiscard]] bool is_valid_header_value(std::string_view text);

// ASCII lower-casing; other bytes are left as they are.
[[nodiscard]] std::string ascii_lower(std::string_view text);
[[nodiscard]] bool ascii_iequals(std::string_view a, std::string_view b);
[[nodiscard]] bool ascii_icontains(std::string_view haystack, std::string_view needle);
// Trims spaces, tabs, CR and LF from both ends.
[[nodiscard]] std::string_view trim_http_whitespace(std::string_view text);

class Headers {
 public:
  using Entry = std::pair<std::string, std::string>;

  Headers() = default;
  Headers(std::initializer_list<Entry> entries);

  // The first value under the name, if any.
  [[nodiscard]] std::optional<std::string_view> get(std::string_view name) const;
  // Every value under the name, in order.
  [[nodiscard]] std::vector<std::string_view> get_all(std::string_view name) const;
  [[nodiscard]] bool contains(std::string_view name) const;

  // Appends a value, keeping any earlier ones.
  void add(std::string_view name, std::string value);
  // Replaces every value under the name with this one.
  void set(std::string_view name, std::string value);
  void remove(std::string_view name);

  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  [[nodiscard]] bool empty() const { return entries_.empty(); }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace ruk::api
