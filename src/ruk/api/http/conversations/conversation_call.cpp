#include "ruk/api/http/conversations/conversation_call.hpp"

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/base/json.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"

namespace ruk::api {

conversations::Caller conversation_caller(const Principal& principal) {
  conversations::Caller caller;
  caller.user = principal.user;
  caller.user.organisation_id = principal.organisation_id();
  if (principal.service_identity) {
    caller.service_identity = true;
    const auto& details = *principal.service_identity;
    if (!details.key_details.empty()) {
      caller.api_key_id = details.key_details;
    } else {
      caller.api_key_id = details.api_key_id;
    }
  }
  return caller;
}

conversations::ConversationServices conversation_services(const AppState& state,
                                                          std::shared_ptr<const domain::SpaceServices> spaces,
                                                          std::stop_token stop) {
  conversations::ConversationServices services;
  services.stores = state.core.stores;
  services.clock = std::shared_ptr<const Clock>(std::shared_ptr<const Clock>{}, &system_clock());  // not owned
  services.release_gate = state.release_gate;
  services.jobs = state.core.jobs;
  services.neighbours = std::make_shared<conversations::ConversationNeighbours>();
  services.spaces = std::move(spaces);
  services.stop = std::move(stop);
  return services;
}

ApiError api_error_of(const conversations::ConversationError& error) {
  if (error.store) return api_error_from_store_error(*error.store);
  if (error.status == 500 && error.code == "internal") return internal_error(error.cause);
  ApiError e = new_api_error(error.status, error.code, error.message);
  e.field = error.field;
  e.reason = error.reason;
  if (error.details) e.details = *error.details;
  return e;
}

Response conversation_detail_response(const conversations::ConversationDetail& detail) {
  return Response::json(200, json::write(conversations::conversation_detail_to_value(detail)));
}

}  // namespace ruk::api
