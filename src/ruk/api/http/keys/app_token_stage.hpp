// The app-token layer of the router: a request whose bearer token is an app token is opened with
// the system cipher, confined to the space routes and resources its claims reach, counted per
// instance (per minute, and in token buckets on collection routes), resolved to the principal the
// app acts as, and handed on with an AppPrincipal and the app's event context.
// Shared by all request threads; holds no lock across store calls or the next stage.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/pipeline.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/keys/app_token.hpp"

namespace ruk::api {
class AppState;
}

namespace ruk::api::keys {

// The space-access check of app instances: nothing when the principal may use the space with
// that access and the space is not archived, else its refusal.
using SpaceAccessCheck = std::function<Result<void, ApiError>(const AppState&, const std::string& organisation_id,
                                                              const std::string& space_id, const Principal&,
                                                              bool write)>;

struct AppTokenStageOptions {
  std::function<std::int64_t()> now_seconds;  // Unix seconds; the wall clock when empty
  SpaceAccessCheck space_access;              // passes everything when empty
  // The monotonic time the record buckets refill by; the steady clock when empty.
  std::function<std::chrono::steady_clock::time_point()> bucket_now;
};

[[nodiscard]] Stage app_token_stage(std::shared_ptr<const AppState> state, AppTokenStageOptions options = {});

}  // namespace ruk::api::keys
