#include "ruk/core/events/actor_context.hpp"

namespace ruk::events {

std::optional<EventActorContext> inherited_actor_context(std::string_view actor_id, bool api_key_involved) {
  if (api_key_involved) return std::nullopt;
  const EventActorContext* context = ActorContextSlot::get();
  if (context == nullptr || context->actor_user_id != actor_id) return std::nullopt;
  return *context;
}

}  // namespace ruk::events
