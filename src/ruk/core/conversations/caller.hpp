// Who asks a conversation operation: a person of an organisation, or a service identity acting
// through an API key. A value the API layer fills from its principal; the agent's turn and the
// queue fill it from the actor they act for.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/store/records/actor_ref.hpp"
#include "ruk/core/store/records/user_record.hpp"

namespace ruk::conversations {

struct Caller {
  store::UserRecord user;  // for a service identity: the identity's own user record
  bool service_identity = false;
  std::optional<std::string> api_key_id;  // the key a service identity acts through

  [[nodiscard]] const std::string& organisation_id() const { return user.organisation_id; }
  [[nodiscard]] const std::string& user_id() const { return user.id; }
  // The caller as an actor: a person, or the service identity.
  [[nodiscard]] store::ActorRef actor() const {
    return store::ActorRef{service_identity ? store::ActorType::kServiceIdentity : store::ActorType::kUser, user.id};
  }
};

}  // namespace ruk::conversations
