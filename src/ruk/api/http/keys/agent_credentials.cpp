#include "ruk/api/http/keys/agent_credentials.hpp"

#include <boost/json/object.hpp>

#include "ruk/api/http/store_errors.hpp"

namespace ruk::api::keys {

namespace core = ruk::keys;

Result<std::optional<AgentCredential>, ApiError> resolve_agent_credential(const core::ModelCredentialDeps& deps,
                                                                          bool local_organisation,
                                                                          const SpaceAgentFacts& agent,
                                                                          const ReferenceReader& reference) {
  if (!agent.runs_on_organisation_credential) return std::optional<AgentCredential>();
  auto ref = reference();
  if (!ref) {
    // A configuration that can't be read (a missing source space, say) shows no credential.
    if (ref.error().status >= 400 && ref.error().status <= 499) return std::optional<AgentCredential>();
    return fail(std::move(ref).error());
  }
  if (!*ref) return std::optional<AgentCredential>();
  auto found = core::find_agent_model_credential(deps, local_organisation, agent.organisation_id, (*ref)->name,
                                                 agent.import_space_id);
  if (!found) return fail(api_error_from_store_error(found.error()));
  return std::optional<AgentCredential>(AgentCredential{
      (*ref)->name, (*ref)->fall_back_to_ruk, core::credential_state(*found, agent.provider_is_anthropic)});
}

ApiError require_agent_model_credential(const AgentCredential& credential) {
  ApiError e = new_api_error(422, "agent_unavailable",
                             core::agent_unavailable_message(credential.name, credential.state));
  e.details = boost::json::object{{"reason", "provider_not_configured"}, {"credential", credential.name}};
  return e;
}

boost::json::object agent_credential_view(const AgentCredential& credential) {
  return boost::json::object{{"name", credential.name},
                             {"fall_back_to_ruk", credential.fall_back_to_ruk},
                             {"state", core::credential_state_text(credential.state)}};
}

}  // namespace ruk::api::keys
