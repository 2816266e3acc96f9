// The API-key stage: requests whose bearer token is an API key are held to the matched route's
// requirement, authenticated, rate-limited and scope-checked before any handler runs; the key's
// principal then travels with the request and its actor is in force for the events it causes.
// Shared by all request threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "ruk/api/http/auth_services.hpp"
#include "ruk/api/http/pipeline.hpp"

namespace ruk::api {

class AppState;

// The current Unix time in whole seconds; tests pass their own.
using UnixSecondsClock = std::function<std::int64_t()>;

[[nodiscard]] Stage authenticate_api_key_stage(std::shared_ptr<const AppState> state,
                                               std::shared_ptr<ApiKeyAuthenticator> keys,
                                               UnixSecondsClock now_seconds = {});

// The 429 of a limited caller: "{who} made too many requests; retry after the time in Retry-After".
[[nodiscard]] Response rate_limited_response(std::string_view who, std::int64_t retry_after_seconds);

}  // namespace ruk::api
