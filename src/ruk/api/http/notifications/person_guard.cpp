#include "ruk/api/http/notifications/person_guard.hpp"

#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/guards.hpp"
#include "ruk/api/http/store_errors.hpp"
#include "ruk/core/domain/release_gate.hpp"

namespace ruk::api {

Result<void, ApiError> require_person_in_organisation(const Principal& principal, std::string_view organisation_id) {
  if (principal.service_identity && !principal.service_identity->key_details.empty()) {
    return fail(new_api_error(403, "insufficient_scope", "API keys never invite, mention or reach people"));
  }
  RUK_CHECK(require_path_organisation(principal, organisation_id));
  if (principal.organisation_id() != organisation_id) return fail(not_found_error("organisation"));
  return {};
}

Result<void, ApiError> require_people_conversations(const AppState& state) {
  if (!state.release_gate) return fail(not_found_error("conversation people"));
  auto open = state.release_gate->release_gate_open();
  if (!open) return fail(api_error_from_store_error(open.error()));
  if (!*open) return fail(not_found_error("conversation people"));
  return {};
}

}  // namespace ruk::api
