#include "ruk/api/http/validation.hpp"

#include <algorithm>
#include <charconv>

#include <boost/json/object.hpp>
#include <fmt/format.h>

#include "ruk/base/email_address.hpp"
#include "ruk/base/json.hpp"
#include "ruk/base/unicode_text.hpp"

namespace ruk::api {

ApiError required_error(std::string_view field) {
  return validation_error(std::string(field), "required", fmt::format("{} must not be empty", field));
}

ApiError too_long_error(std::string_view field, std::uint64_t max) {
  ApiError e = validation_error(std::string(field), "too_long", fmt::format("{} must be at most {} characters", field, max));
  e.details = boost::json::object{{"max", max}};
  return e;
}

Result<std::string, ApiError> validate_text_length(std::string_view field, std::string_view text, std::size_t max_chars) {
  auto trimmed = trim_unicode_whitespace(text);
  if (trimmed.empty()) return fail(required_error(field));
  if (count_code_points(trimmed) > max_chars) return fail(too_long_error(field, max_chars));
  return std::string(trimmed);
}

Result<std::string, ApiError> validate_text_field(std::string_view field, std::string_view text, std::size_t max_chars) {
  auto checked = validate_text_length(field, text, max_chars);
  if (checked && has_control_characters(*checked)) {
    return fail(validation_error(std::string(field), "control_characters",
                                 fmt::format("{} must not contain control characters", field)));
  }
  return checked;
}

Result<ValidEmail, ApiError> validate_email(std::string_view text) {
  auto parsed = parse_email_address(text);
  if (!parsed) return fail(validation_error("email", "invalid_email", "email is not a valid address"));
  return ValidEmail{std::move(parsed->address), std::move(parsed->lower)};
}

bool is_dns_label(std::string_view text) {
  if (text.empty() || text.size() > 63) return false;
  if (text.front() < 'a' || text.front() > 'z' || text.back() == '-') return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

bool is_size_name(std::string_view text) {
  if (text.empty() || text.size() > 16) return false;
  if (text.front() < 'a' || text.front() > 'z') return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

std::string size_name_refusal(std::string_view value) {
  std::string quoted;
  ruk::json::write_string(quoted, value);
  return quoted + " is not a size name (^[a-z][a-z0-9-]{0,15}$)";
}

std::string etag_header_value(std::int64_t revision) { return fmt::format("\"r{}\"", revision); }

std::optional<std::string> if_match_header(const Headers& headers) {
  auto v = headers.get("if-match");
  if (!v || !is_visible_ascii(*v)) return std::nullopt;
  return std::string(*v);
}

bool if_match_satisfied(const std::optional<std::string>& if_match, std::int64_t revision) {
  if (!if_match) return true;
  std::string_view h = trim_unicode_whitespace(*if_match);
  if (h == "*") return true;
  if (h.starts_with("W/")) h.remove_prefix(2);
  while (!h.empty() && h.front() == '"') h.remove_prefix(1);
  while (!h.empty() && h.back() == '"') h.remove_suffix(1);
  return h == fmt::format("r{}", revision);
}

Result<std::uint64_t, ApiError> last_event_id_from_headers(const Headers& headers) {
  auto v = headers.get("last-event-id");
  if (!v) return std::uint64_t{0};
  auto refused = [] { return new_api_error(422, "validation_failed", "Last-Event-ID must be an event id from this stream"); };
  if (!is_visible_ascii(*v)) return fail(refused());
  std::string_view t = trim_http_whitespace(*v);
  if (t.starts_with('+')) t.remove_prefix(1);
  if (t.empty()) return fail(refused());
  std::uint64_t n = 0;
  auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (ec != std::errc() || ptr != t.data() + t.size()) return fail(refused());
  return n;
}

}  // namespace ruk::api
