// The answer the credential stages give a caller over its per-minute allowance.
// The API-key and app-token stages themselves belong to the keys area (api/http/keys).
#pragma once

#include <cstdint>
#include <string_view>

#include "ruk/api/http/message.hpp"

namespace ruk::api {

// The 429 of a limited caller: "{who} made too many requests; retry after the time in Retry-After",
// details retry_after_seconds and the Retry-After header.
[[nodiscard]] Response rate_limited_response(std::string_view who, std::int64_t retry_after_seconds);

}  // namespace ruk::api
