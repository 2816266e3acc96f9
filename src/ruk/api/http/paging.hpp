// Paging of list endpoints: the `cursor` and `limit` parameters, the opaque cursor text (URL-safe
// base64 of {"k": key}) and the page written in answers. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "ruk/api/http/api_error.hpp"
#include "ruk/base/result.hpp"

namespace ruk::api {

inline constexpr std::uint32_t kDefaultPageLimit = 25;
inline constexpr std::uint32_t kMaxPageLimit = 100;

struct PageParams {
  std::optional<std::string> cursor;  // the decoded position key
  std::uint32_t limit = kDefaultPageLimit;
};

[[nodiscard]] Result<PageParams, ApiError> parse_page_params(const std::optional<std::string>& cursor,
                                                             std::optional<std::uint32_t> limit);
[[nodiscard]] std::string encode_page_cursor(std::string_view key);
[[nodiscard]] Result<std::string, ApiError> decode_page_cursor(std::string_view cursor);

// {"items": [...], "next_cursor": "..."} with next_cursor left out on the last page.
[[nodiscard]] boost::json::object page_json(boost::json::array items, const std::optional<std::string>& next_key);

}  // namespace ruk::api
