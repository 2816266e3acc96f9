// The opening every handler of this area shares, in one fixed order: the caller, the path's
// organisation, the request body, the caller's standing in that organisation, the Local
// organisation's refusal of the area, and a recent step-up when the operation asks for one.
// Internal to the area's route files; stateless.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "ruk/api/http/api_error.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/keys/keys_routes.hpp"
#include "ruk/api/http/principal.hpp"
#include "ruk/api/http/route.hpp"
#include "ruk/api/openapi/responses.hpp"

namespace ruk::api::keys {

struct NoBody {};

struct Gate {
  enum class Caller { kMember, kAdmin };
  Caller caller = Caller::kAdmin;
  std::string_view local_refusal;  // the area's 422 "unsupported" message in the Local organisation
  bool step_up = false;
};

template <class Body>
struct KeysCall {
  Principal principal;
  std::string organisation_id;
  Body body;
};

// The request's principal and its path's organisation id.
[[nodiscard]] Result<KeysCall<NoBody>, ApiError> call_of(const AppState& state, Request& request);

// The guard of `gate`: the caller's standing, then the Local organisation, then the step-up.
[[nodiscard]] Result<void, ApiError> pass_gate(const KeysRouteSettings& settings, const AppState& state,
                                               const Principal& principal, const std::string& organisation_id,
                                               const Gate& gate);

template <class Body = NoBody>
[[nodiscard]] Result<KeysCall<Body>, ApiError> open_call(const KeysRouteSettings& settings, const AppState& state,
                                                         Request& request, const Gate& gate) {
  auto opened = RUK_TRY(call_of(state, request));
  KeysCall<Body> call{std::move(opened.principal), std::move(opened.organisation_id), Body{}};
  if constexpr (!std::is_same_v<Body, NoBody>) call.body = RUK_TRY(json_body<Body>(request));
  RUK_CHECK(pass_gate(settings, state, call.principal, call.organisation_id, gate));
  return call;
}

// A path parameter of the matched route ("" when absent).
[[nodiscard]] std::string path_param(const Request& request, std::string_view name);

// A domain result with its error mapped once (api_error_of).
template <class T>
[[nodiscard]] Result<T, ApiError> answer_of(Result<T, ruk::keys::KeysError> result) {
  if (!result) return fail(api_error_of(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

using KeysHandler = Result<Response, ApiError> (*)(const KeysRouteSettings&, const AppState&, Request&);

// A handler of the area, bound to the area's settings.
[[nodiscard]] Handler keys_handler(const std::shared_ptr<const KeysRouteSettings>& settings, KeysHandler handler);

}  // namespace ruk::api::keys
