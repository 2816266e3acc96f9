// The API-key layer of the router: a request whose bearer token is an API key is held to its
// route's rule (before the key is looked at), authenticated against the stored hash, recorded as
// a use at most once a minute, counted against the per-key limit, scope-checked, and handed on
// with its service identity's principal while the key's event context is in force.
// Shared by all request threads; holds no lock across store calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ruk/api/http/message.hpp"
#include "ruk/api/http/pipeline.hpp"
#include "ruk/core/net/client_address.hpp"

namespace ruk::api {
class AppState;
}

namespace ruk::api::keys {

// The current Unix time in whole seconds for the per-minute limiter; tests pass their own.
using UnixSeconds = std::function<std::int64_t()>;

[[nodiscard]] Stage api_key_stage(std::shared_ptr<const AppState> state, UnixSeconds now_seconds = {});

// The client address of a request behind the configured trusted proxies; none when unknown.
[[nodiscard]] std::optional<std::string> request_client_address(const Request& request,
                                                                const net::TrustedProxies& trusted);

}  // namespace ruk::api::keys
