#include "ruk/core/conversations/branches.hpp"

#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/message_append.hpp"
#include "ruk/core/conversations/reply_stats.hpp"
#include "ruk/core/domain/area_events.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::conversations {
namespace {

constexpr std::string_view kBranchKindWords[] = {"edit", "regenerate", "select"};

}  // namespace

ConversationResult<MessagesAndForks> load_messages_and_forks(const ConversationServices& services,
                                                             const std::string& organisation_id,
                                                             const std::string& conversation_id) {
  MessagesAndForks out;
  out.messages =
      RUK_TRY(from_store(services.stores.conversation_store->list_messages(organisation_id, conversation_id)));
  out.forks = RUK_TRY(from_store(services.stores.conversation_ux_store->list_forks(organisation_id, conversation_id)));
  return out;
}

ConversationResult<void> store_branch_version(const ConversationServices& services,
                                              store::ConversationRecord& conversation, store::BranchChange change,
                                              const BranchEvent& event, std::int64_t kept_before) {
  std::vector<store::OutboxEvent> events;
  events::PayloadMessage<events::PayloadKind::conversation_branched> branched;
  branched.set_conversation_id(conversation.id);
  branched.set_message_id(event.message_id);
  branched.set_kind(std::string(kBranchKindWords[static_cast<std::size_t>(event.kind)]));
  branched.set_variant(event.variant);
  branched.set_variant_count(event.variant_count);
  branched.set_run_id(event.run_id);
  events.push_back(domain::conversation_event(
      std::nullopt, conversation, events::Payload::of<events::PayloadKind::conversation_branched>(std::move(branched))));
  for (const auto& row : change.put_messages) {
    if (auto message = parse_stored_chat_message(row.chat_json, conversation)) {
      events.push_back(message_posted_event(conversation, *message));
    }
  }
  const std::int64_t new_rows = static_cast<std::int64_t>(change.put_messages.size());
  RUK_CHECK(from_store(services.stores.conversation_ux_store->apply_branch_change(
      conversation.organisation_id, conversation.id, change, events)));

  conversation.message_count = new_rows + kept_before;
  conversation.updated_at = services.now();
  auto stored = RUK_TRY(from_store(
      services.stores.conversation_store->get_conversation(conversation.organisation_id, conversation.id)));
  if (stored) merge_stored_conversation(conversation, *stored);
  conversation.reply_stats = RUK_TRY(recompute_reply_stats(services, conversation));
  return from_store(services.stores.conversation_store->put_conversation(conversation, {}));
}

}  // namespace ruk::conversations
