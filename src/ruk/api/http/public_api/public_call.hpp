// What the handlers of this area share: the signature that binds them to the area's settings,
// and the answer rule of the public routes. Internal to the area; stateless.
#pragma once

#include <memory>

#include "ruk/api/http/public_api/public_routes.hpp"

namespace ruk::api::public_api {

using PublicHandler = Result<Response, ApiError> (*)(const PublicSettings&, const AppState&, Request&);

[[nodiscard]] inline Handler public_handler(const std::shared_ptr<const PublicSettings>& settings,
                                            PublicHandler handler) {
  return [settings, handler](const AppState& state, Request& request) { return handler(*settings, state, request); };
}

// A JSON answer written as is.
[[nodiscard]] Response json_answer_of(std::uint16_t status, const boost::json::value& value);

}  // namespace ruk::api::public_api
