// The API router of the Local organisation: the sign-in area (whose identity provider refuses
// every sign-in feature by name) and the keys area, assembled over the finished state.
// Built once at start.
#pragma once

#include <memory>

#include "ruk/api/http/app_state.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/ai_settings_record.hpp"

namespace ruk::api {
class Router;
}
namespace ruk::identity {
struct IdentityContext;
}

namespace ruk::local {

// The sign-in context of the Local organisation over its stores, cipher and clock.
[[nodiscard]] std::shared_ptr<identity::IdentityContext> local_identity_context(const api::AppState& state,
                                                                                std::shared_ptr<const Clock> clock);

// Wires the identity area into `state` (its session resolver among it), then builds the router
// over the finished state, which it answers too.
struct LocalServer {
  std::shared_ptr<const api::AppState> state;
  std::shared_ptr<api::Router> router;
};
[[nodiscard]] LocalServer build_local_server(api::AppState state,
                                             std::shared_ptr<const identity::IdentityContext> identity);

// The provider of a catalogue model ("-eu" ignored; unknown ids are the default provider's).
[[nodiscard]] store::AiProvider provider_for_model(std::string_view model_id);

}  // namespace ruk::local
