// The event actor of a request's principal, and the SCIM principal check.
// The request layer passes the parts of its Principal that these read, so that
// event code does not depend on the API layer. Pure functions.
#pragma once

#include <optional>
#include <string_view>

#include "ruk/core/events/actor_context.hpp"

namespace ruk::events {

struct PrincipalView {
  std::string_view id;  // the principal's user id
  // The actor part: present exactly when the principal is a service identity.
  struct ServiceIdentity {
    std::optional<std::string_view> api_key_id;
    std::optional<std::string_view> share_link_id;
  };
  std::optional<ServiceIdentity> service_identity;
};

// The context a service identity acts under; none for a person, whose events
// carry the actor the domain code names.
std::optional<EventActorContext> event_actor_from_principal(const PrincipalView& principal);

// Whether the principal is the SCIM provisioning identity.
bool is_scim_principal(const PrincipalView& principal);

}  // namespace ruk::events
