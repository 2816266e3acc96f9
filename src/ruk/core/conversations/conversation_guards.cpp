#include "ruk/core/conversations/conversation_guards.hpp"

#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/store/conversation_store.hpp"

namespace ruk::conversations {

ConversationResult<store::ConversationRecord> require_conversation(const ConversationServices& services,
                                                                  const Caller& caller, const std::string& space_id,
                                                                  const std::string& conversation_id) {
  RUK_CHECK(services.neighbours->require_space_access(services, caller, caller.organisation_id(), space_id,
                                                      SpaceAccessKind::kRead));
  auto conversation = RUK_TRY(
      from_store(services.stores.conversation_store->get_conversation(caller.organisation_id(), conversation_id)));
  if (!conversation || conversation->workspace_id != space_id) return fail(conversation_not_found());
  auto access = RUK_TRY(authorize_conversation_read(services, *conversation, caller));
  if (!access && caller.user_id() != conversation->user_id) return fail(conversation_not_found());
  return std::move(*conversation);
}

ConversationResult<store::ConversationRecord> require_conversation_participant(const ConversationServices& services,
                                                                              const Caller& caller,
                                                                              const std::string& space_id,
                                                                              const std::string& conversation_id) {
  auto conversation = RUK_TRY(require_conversation(services, caller, space_id, conversation_id));
  RUK_CHECK(services.neighbours->require_space_access(services, caller, caller.organisation_id(), space_id,
                                                      SpaceAccessKind::kPost));
  if (!RUK_TRY(release_gate_open(services))) return conversation;
  const auto access = RUK_TRY(resolve_conversation_access(services, conversation));
  if (!principal_takes_part(caller, access)) return fail(not_a_participant_error());
  if (access.channel && access.channel->archived) return fail(channel_archived_error());
  return conversation;
}

ConversationResult<store::ConversationRecord> require_conversation_by_id(const ConversationServices& services,
                                                                        const Caller& caller,
                                                                        const std::string& conversation_id) {
  auto conversation = RUK_TRY(
      from_store(services.stores.conversation_store->get_conversation(caller.organisation_id(), conversation_id)));
  if (!conversation) return fail(conversation_not_found());
  if (!RUK_TRY(release_gate_open(services))) {
    if (conversation->workspace_id &&
        !RUK_TRY(services.neighbours->space_is_live(services, conversation->organisation_id,
                                                    *conversation->workspace_id))) {
      return fail(conversation_not_found());
    }
    if (caller.user_id() != conversation->user_id) return fail(conversation_not_found());
    return std::move(*conversation);
  }
  if (conversation->workspace_id) {
    RUK_CHECK(services.neighbours->require_space_access(services, caller, caller.organisation_id(),
                                                        *conversation->workspace_id, SpaceAccessKind::kRead));
  }
  const auto access = RUK_TRY(resolve_conversation_access(services, *conversation));
  if (!conversation_visible_to(caller, access) || !principal_takes_part(caller, access)) {
    return fail(conversation_not_found());
  }
  RUK_CHECK(confirm_platform_channel_reader(services, *conversation, caller, access));
  return std::move(*conversation);
}

ConversationResult<store::ConversationRecord> authorize_run_stream(const ConversationServices& services,
                                                                  const std::optional<Caller>& caller,
                                                                  const std::string& space_id,
                                                                  const std::string& conversation_id) {
  if (!caller) return fail(conversation_not_found());
  return require_conversation(services, *caller, space_id, conversation_id);
}

}  // namespace ruk::conversations
