#include "ruk/core/events/principal_actor.hpp"

namespace ruk::events {
namespace {

std::optional<std::string> copy(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  return std::string(*text);
}

}  // namespace

std::optional<EventActorContext> event_actor_from_principal(const PrincipalView& principal) {
  if (!principal.service_identity) return std::nullopt;
  EventActorContext context;
  context.actor_user_id = std::string(principal.id);
  context.api_key_id = copy(principal.service_identity->api_key_id);
  context.share_link_id = copy(principal.service_identity->share_link_id);
  return context;
}

bool is_scim_principal(const PrincipalView& principal) {
  return principal.service_identity.has_value() && principal.id == "scim";
}

}  // namespace ruk::events
