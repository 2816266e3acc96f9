#include "ruk/core/conversations/conversation_detail.hpp"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/quotes.hpp"
#include "ruk/core/conversations/reply_stats.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::conversations {
namespace {

// The reactions of each message, grouped by emoji in the order each emoji was first given, the
// people of a group in the order they reacted.
std::unordered_map<std::string, std::vector<ReactionSummary>> reaction_summaries(
    std::vector<store::ReactionRecord> reactions) {
  std::stable_sort(reactions.begin(), reactions.end(),
                   [](const auto& a, const auto& b) { return a.reacted_at < b.reacted_at; });
  std::unordered_map<std::string, std::vector<ReactionSummary>> by_message;
  for (auto& r : reactions) {
    auto& summaries = by_message[r.message_id];
    auto group = std::find_if(summaries.begin(), summaries.end(), [&](const auto& s) { return s.emoji == r.emoji; });
    if (group == summaries.end()) group = summaries.insert(summaries.end(), ReactionSummary{r.emoji, {}});
    group->participants.push_back(std::move(r.participant_key));
  }
  return by_message;
}

// The branch position of the message at each fork point: the shown variant and how many there are.
std::map<std::int64_t, MessageBranch> branches(const std::vector<store::ForkRecord>& forks) {
  std::map<std::int64_t, MessageBranch> out;
  for (const auto& fork : forks) {
    auto& branch = out.try_emplace(fork.fork_seq, MessageBranch{0, 0}).first->second;
    branch.count += 1;
    if (fork.active) branch.index = static_cast<std::uint32_t>(fork.variant);
  }
  std::erase_if(out, [](const auto& entry) { return entry.second.index == 0; });
  return out;
}

}  // namespace

ConversationResult<ConversationDetail> load_conversation_detail(const ConversationServices& services,
                                                                const Caller& caller,
                                                                const store::ConversationRecord& conversation) {
  ConversationDetail detail;
  const bool people_on = RUK_TRY(release_gate_open(services));
  if (people_on) detail.stream_seq = services.neighbours->stream_position();

  const std::string& org = conversation.organisation_id;
  auto rows = RUK_TRY(from_store(services.stores.conversation_store->list_messages(org, conversation.id)));
  auto forks = RUK_TRY(from_store(services.stores.conversation_ux_store->list_forks(org, conversation.id)));
  auto feedback = RUK_TRY(
      from_store(services.stores.conversation_ux_store->list_user_feedback(org, conversation.id, caller.user_id())));
  auto queue = RUK_TRY(from_store(services.stores.conversation_ux_store->list_queued_messages(org, conversation.id)));
  detail.queue = queue_state(std::move(queue));

  auto access = RUK_TRY(authorize_conversation_read(services, conversation, caller));
  std::vector<store::ReactionRecord> reactions;
  if (access) reactions = RUK_TRY(from_store(services.stores.people_store->list_reactions(org, conversation.id)));
  auto reactions_by_message = reaction_summaries(std::move(reactions));
  const auto branch_at = branches(forks);
  const ActorRef reader = caller.actor();

  for (const auto& row : rows) {
    auto message = parse_stored_chat_message(row.chat_json, conversation);
    if (!message) continue;
    if (message->acting_for != reader) message->thinking.clear();
    if (auto b = branch_at.find(row.seq); b != branch_at.end()) {
      message->branch = b->second;
    } else {
      message->branch.reset();
    }
    message->feedback.reset();
    for (const auto& f : feedback) {
      if (f.message_id == message->id) message->feedback = f.rating;
    }
    if (auto r = reactions_by_message.find(message->id); r != reactions_by_message.end()) {
      message->reactions = r->second;
    } else {
      message->reactions.clear();
    }
    detail.messages.push_back(std::move(*message));
  }

  // Quotes are rebuilt from the quoted messages as they read now: an edit shows, a deletion leaves
  // only the deleted form.
  std::unordered_map<std::string, MessageQuote> quotes;
  for (const auto& message : detail.messages) {
    if (!message.quote || quotes.contains(message.quote->message_id)) continue;
    const std::string& quoted_id = message.quote->message_id;
    std::optional<ChatMessage> quoted;
    for (const auto& candidate : detail.messages) {
      if (candidate.id == quoted_id) quoted = candidate;
    }
    quotes.emplace(quoted_id, RUK_TRY(build_message_quote(services, quoted_id, quoted, conversation)));
  }
  for (auto& message : detail.messages) {
    if (message.quote) message.quote = quotes.at(message.quote->message_id);
  }

  if (access) {
    detail.conversation = RUK_TRY(services.neighbours->conversation_view_for_caller(services, caller, conversation, *access));
  } else {
    detail.conversation = conversation_view(conversation);
  }

  if (conversation.channel_id && people_on && services.release_gate) {
    if (RUK_TRY(from_store(services.release_gate->mirror_available()))) {
      detail.mirror = RUK_TRY(services.neighbours->thread_mirror(services, conversation));
    }
  }
  return detail;
}

}  // namespace ruk::conversations
