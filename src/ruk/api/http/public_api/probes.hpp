// The readiness report (the store answers a cheap query in time; the message transport, when
// there is one, is connected) and the two probes' handlers. Internal to the area.
#pragma once

#include <memory>

#include "ruk/api/http/public_api/public_call.hpp"

namespace ruk::store {
class StoreProbe;
}

namespace ruk::api::public_api {

enum class CheckStatus : std::uint8_t { kOk, kError, kDisabled };

struct Readiness {
  CheckStatus status = CheckStatus::kOk;
  CheckStatus store = CheckStatus::kOk;
  CheckStatus events = CheckStatus::kDisabled;
};

// "ok" when the ping succeeds within the settings' limit; a failure or the limit is "error".
[[nodiscard]] CheckStatus ping_store(const PublicSettings& settings, std::shared_ptr<store::StoreProbe> probe);
[[nodiscard]] Readiness readiness(const PublicSettings& settings, std::shared_ptr<store::StoreProbe> probe);

[[nodiscard]] Result<Response, ApiError> healthz(const PublicSettings& settings, const AppState& state, Request& request);
[[nodiscard]] Result<Response, ApiError> readyz(const PublicSettings& settings, const AppState& state, Request& request);

}  // namespace ruk::api::public_api
