#include "ruk/core/domain/conversation_readers.hpp"

#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::domain {

SpaceResult<bool> user_can_read_conversation(const SpaceServices& services,
                                             const store::ConversationRecord& conversation,
                                             const std::string& user_id) {
  if (!conversation.workspace_id) return conversation.user_id == user_id;
  const std::string& organisation_id = conversation.organisation_id;
  const std::string& workspace_id = *conversation.workspace_id;
  auto user = RUK_TRY(from_store(services.stores.user_store->get_user(organisation_id, user_id)));
  if (!user || user->status == store::UserStatus::kDeactivated) return false;
  if (!RUK_TRY(from_store(services.stores.workspace_store->get_member(organisation_id, workspace_id, user_id)))) {
    return false;
  }
  if (!RUK_TRY(get_live_space(services, organisation_id, workspace_id))) return false;
  return services.neighbours->conversation_readers_include(conversation, user_id);
}

}  // namespace ruk::domain
