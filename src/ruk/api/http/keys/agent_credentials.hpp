// Whether a space agent may run on the organisation's model credential its configuration names,
// and the refusal of one that may not. Used where an agent's availability is computed and at its
// turns. Safe from any thread; two store reads per resolution.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "ruk/api/http/api_error.hpp"
#include "ruk/base/result.hpp"
#include "ruk/core/keys/model_credential_service.hpp"

namespace ruk::api::keys {

struct AgentCredential {
  std::string name;
  bool fall_back_to_ruk = false;
  ruk::keys::CredentialState state = ruk::keys::CredentialState::not_granted;
  friend bool operator==(const AgentCredential&, const AgentCredential&) = default;
};

// What the credential resolution reads of a space agent's definition.
struct SpaceAgentFacts {
  bool runs_on_organisation_credential = false;
  std::string organisation_id;
  std::string import_space_id;
  bool provider_is_anthropic = true;
};

// The credential reference of the agent's admin configuration: (name, fall_back_to_ruk), none,
// or the error of reading it.
struct CredentialReference {
  std::string name;
  bool fall_back_to_ruk = false;
};
using ReferenceReader = std::function<Result<std::optional<CredentialReference>, ApiError>()>;

[[nodiscard]] Result<std::optional<AgentCredential>, ApiError> resolve_agent_credential(
    const ruk::keys::ModelCredentialDeps& deps, bool local_organisation, const SpaceAgentFacts& agent,
    const ReferenceReader& reference);

// 422 "agent_unavailable" naming the credential and why it can't be used.
[[nodiscard]] ApiError require_agent_model_credential(const AgentCredential& credential);

// The JSON view of the credential in an agent's view.
[[nodiscard]] boost::json::object agent_credential_view(const AgentCredential& credential);

}  // namespace ruk::api::keys
