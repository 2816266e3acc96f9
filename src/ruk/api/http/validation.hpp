// Shared checks of request inputs: free texts, e-mail addresses, DNS-style labels, entity tags
// with If-Match, and the Last-Event-ID of event streams. Each answers the cleaned value or a 422
// ApiError naming the field. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/headers.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

[[nodiscard]] ApiError required_error(std::string_view field);
[[nodiscard]] ApiError too_long_error(std::string_view field, std::uint64_t max);

// The trimmed text, or "required" / "too_long" (limits count code points).
[[nodiscard]] Result<std::string, ApiError> validate_text_length(std::string_view field, std::string_view text,
                                                                 std::size_t max_chars);
// As above, and refuses control characters.
[[nodiscard]] Result<std::string, ApiError> validate_text_field(std::string_view field, std::string_view text,
                                                                std::size_t max_chars);

struct ValidEmail {
  std::string address;  // trimmed, as written
  std::string lower;    // full Unicode lower-casing
};
[[nodiscard]] Result<ValidEmail, ApiError> validate_email(std::string_view text);

[[nodiscard]] bool is_dns_label(std::string_view text);
// Sandbox size names: ^[a-z][a-z0-9-]{0,15}$
[[nodiscard]] bool is_size_name(std::string_view text);
[[nodiscard]] std::string size_name_refusal(std::string_view value);

// "\"r42\"" for revision 42.
[[nodiscard]] std::string etag_header_value(std::int64_t revision);
[[nodiscard]] std::optional<std::string> if_match_header(const Headers& headers);
[[nodiscard]] bool if_match_satisfied(const std::optional<std::string>& if_match, std::int64_t revision);

// The event number to resume after: 0 without the header.
[[nodiscard]] Result<std::uint64_t, ApiError> last_event_id_from_headers(const Headers& headers);

}  // namespace ruk::api
