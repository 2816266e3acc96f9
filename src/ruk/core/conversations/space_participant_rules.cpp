#include "ruk/core/conversations/space_participant_rules.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "ruk/core/conversations/author_defaults.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/participants.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::conversations {
namespace {

ConversationError agent_not_enabled_error(const std::string& key) {
  return ConversationError::refusal(422, "agent_not_enabled", key + " is not active in this space");
}

ConversationError not_a_member_error(const std::string& key) {
  return ConversationError::refusal(422, "not_a_workspace_member", key + " is not a member of this space");
}

ConversationResult<bool> person_in_space(const ConversationServices& services, const std::string& organisation_id,
                                         const std::string& space_id, const std::string& user_id) {
  const auto member =
      RUK_TRY(from_store(services.stores.workspace_store->get_member(organisation_id, space_id, user_id)));
  if (!member || member->member_type != store::MemberType::kUser) return false;
  // Invited people pass; a deactivated person's membership row no longer counts.
  const auto user = RUK_TRY(from_store(services.stores.user_store->get_user(organisation_id, user_id)));
  return user && user->status != store::UserStatus::kDeactivated;
}

}  // namespace

ConversationResult<void> check_participants_in_space(const ConversationServices& services,
                                                     const std::string& organisation_id, const std::string& space_id,
                                                     std::span<const std::string> keys) {
  std::optional<std::vector<std::string>> enabled_agents;
  for (const auto& key : keys) {
    const auto parsed = parse_participant_key(key);
    if (!parsed) return fail(invalid_participant_key_error(key));
    const auto& [type, id] = *parsed;
    if (type == ParticipantType::kAgent) {
      if (id == kBuiltInAgentId) continue;
      if (!enabled_agents) {
        enabled_agents = RUK_TRY(services.neighbours->enabled_space_agent_ids(services, organisation_id, space_id));
      }
      if (std::ranges::find(*enabled_agents, id) == enabled_agents->end()) return fail(agent_not_enabled_error(key));
    } else if (!RUK_TRY(person_in_space(services, organisation_id, space_id, id))) {
      return fail(not_a_member_error(key));
    }
  }
  return {};
}

ConversationResult<store::WorkspaceConversationSettingsRecord> load_space_conversation_settings(
    const ConversationServices& services, const std::string& organisation_id, const std::string& space_id) {
  auto stored = RUK_TRY(
      from_store(services.stores.people_store->get_workspace_conversation_settings(organisation_id, space_id)));
  if (stored) return std::move(*stored);
  store::WorkspaceConversationSettingsRecord defaults;
  defaults.organisation_id = organisation_id;
  defaults.workspace_id = space_id;
  defaults.updated_at = services.now();
  return defaults;
}

}  // namespace ruk::conversations
