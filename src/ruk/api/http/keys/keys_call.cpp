#include "ruk/api/http/keys/keys_call.hpp"

#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/request_principal.hpp"

namespace ruk::api::keys {

Result<KeysCall<NoBody>, ApiError> call_of(const AppState& state, Request& request) {
  Principal principal = RUK_TRY(principal_from_request(request, state));
  return KeysCall<NoBody>{std::move(principal), path_param(request, "organisation_id"), NoBody{}};
}

Result<void, ApiError> pass_gate(const KeysRouteSettings& settings, const AppState& state, const Principal& principal,
                                 const std::string& organisation_id, const Gate& gate) {
  if (gate.caller == Gate::Caller::kAdmin) {
    RUK_CHECK(require_organisation_admin(principal, organisation_id));
  } else {
    RUK_CHECK(require_path_organisation(principal, organisation_id));
  }
  if (settings.local_organisation) return fail(new_api_error(422, "unsupported", std::string(gate.local_refusal)));
  if (gate.step_up) RUK_CHECK(settings.step_up(state, principal));
  return {};
}

std::string path_param(const Request& request, std::string_view name) {
  return std::string(request.path_param(name).value_or(""));
}

Handler keys_handler(const std::shared_ptr<const KeysRouteSettings>& settings, KeysHandler handler) {
  return [settings, handler](const AppState& state, Request& request) { return handler(*settings, state, request); };
}

}  // namespace ruk::api::keys
