#include "ruk/core/conversations/message_append.hpp"

#include <algorithm>

#include "ruk/base/json.hpp"
#include "ruk/base/log.hpp"
#include "ruk/core/conversations/author_defaults.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/people_indexes.hpp"
#include "ruk/core/conversations/reply_stats.hpp"
#include "ruk/core/domain/area_events.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/conversation_ux_store.hpp"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::conversations {
namespace {

constexpr std::uint64_t kJitterSpanMs = 20;

ConversationError chat_busy_error() {
  return ConversationError::refusal(409, "chat_busy", "the chat changed too often to store this message; send it again");
}

ConversationError stopped_error() {
  return ConversationError::refusal(503, "unavailable", "the service is briefly unavailable, try again shortly");
}

std::string provider_json(std::span<const boost::json::value> content) {
  std::string out = "[";
  bool first = true;
  for (const auto& value : content) {
    if (!first) out.push_back(',');
    first = false;
    json::write_to(out, value);
  }
  out.push_back(']');
  return out;
}

// The creator, status and visibility a conversation takes with its first recorded message.
// Answers whether the record had no creator before.
bool settle_creator(store::ConversationRecord& record, const ChatMessage& message) {
  if (record.created_by) return false;
  if (message.author && message.author->type == ActorKind::kServiceIdentity && message.author->id == record.user_id) {
    record.created_by = *message.author;
  } else {
    record.created_by = new_actor_ref(ActorKind::kUser, record.user_id);
  }
  if (!record.status) record.status = store::ConversationStatus::kOpen;
  if (record.visibility != "workspace" && record.visibility != "channel") record.visibility = "private";
  return true;
}

ConversationResult<void> record_step(const ConversationServices& services, store::ConversationRecord& record,
                                     const ChatMessage& message, std::int64_t seq) {
  record.message_count = std::max(record.message_count, seq + 1);
  record.updated_at = services.now();
  auto stored = RUK_TRY(
      from_store(services.stores.conversation_store->get_conversation(record.organisation_id, record.id)));
  if (!stored) return {};  // deleted meanwhile: the row stays, nothing more is written
  merge_stored_conversation(record, *stored);
  // Appends only ever grow the log: a writer holding an older record (a retried call, a lost race)
  // never writes a smaller count over the one stored.
  record.message_count = std::max(record.message_count, stored->message_count);
  record.reply_stats = RUK_TRY(update_reply_stats_after_append(services, record, record.reply_stats, message, seq));
  settle_creator(record, message);
  if (!record.last_message_at || *record.last_message_at < message.created_at) {
    record.last_message_at = message.created_at;
  }
  const store::OutboxEvent event = message_posted_event(record, message);
  RUK_CHECK(from_store(services.stores.conversation_ux_store->put_conversation_record(record, {&event, 1})));
  if (auto indexed = index_conversation_people(services, record, message); !indexed) {
    spdlog::warn("conversation {}: people indexes not updated after message {}: {}", record.id, message.id,
              indexed.error().text());
  }
  return {};
}

}  // namespace

std::chrono::milliseconds append_retry_wait(int retry) {
  const int exponent = std::min(retry, 7);
  return std::chrono::milliseconds(std::min<std::int64_t>(20LL << exponent, 2000));
}

ConversationResult<void> append_conversation_message(const ConversationServices& services,
                                                     store::ConversationRecord& record, const ChatMessage& message,
                                                     std::span<const boost::json::value> provider_content) {
  ChatMessage filled = message;
  fill_actor_from_principal(record, filled);

  auto& conversations = *services.stores.conversation_store;
  if (auto existing = RUK_TRY(from_store(conversations.find_message(record.organisation_id, record.id, filled.id)))) {
    return record_step(services, record, filled, existing->seq);
  }

  store::StoredMessage row;
  row.id = filled.id;
  row.seq = record.message_count;
  row.created_at = filled.created_at;
  row.chat_json = serialize_chat_message(filled);
  row.api_json = provider_json(provider_content);

  for (int retry = 0;;) {
    auto appended = conversations.append_message(record.organisation_id, record.id, row);
    if (appended) return record_step(services, record, filled, row.seq);
    if (!appended.error().is_conflict(store::StoreConflict::kTaken)) {
      return fail(ConversationError::from_store(std::move(appended.error())));
    }
    if (retry == kMaxAppendRetries) return fail(chat_busy_error());
    ++retry;
    const auto jitter = std::chrono::milliseconds(services.pacing.random() % kJitterSpanMs);
    if (!services.pacing.sleep(append_retry_wait(retry) + jitter, services.stop)) return fail(stopped_error());
    auto last = RUK_TRY(from_store(conversations.get_last_message(record.organisation_id, record.id)));
    row.seq = last ? last->seq + 1 : 0;
  }
}

ConversationResult<std::optional<store::StoredMessage>> find_conversation_entry_by_id(
    const ConversationServices& services, const std::string& organisation_id, const std::string& conversation_id,
    const std::string& message_id) {
  return from_store(services.stores.conversation_store->find_message(organisation_id, conversation_id, message_id));
}

void merge_stored_conversation(store::ConversationRecord& record, const store::ConversationRecord& stored) {
  record.pinned = stored.pinned;
  if (!stored.title.empty()) record.title = stored.title;
  if (stored.created_by) {
    record.visibility = stored.visibility;
    record.created_by = stored.created_by;
    record.status = stored.status;
    record.assignee = stored.assignee;
    record.channel_id = stored.channel_id;
  }
  if (stored.last_message_at && (!record.last_message_at || *record.last_message_at < *stored.last_message_at)) {
    record.last_message_at = stored.last_message_at;
  }
}

store::OutboxEvent message_posted_event(const store::ConversationRecord& conversation, const ChatMessage& message) {
  events::PayloadMessage<events::PayloadKind::conversation_message_posted> posted;
  posted.set_conversation_id(conversation.id);
  posted.set_message_id(message.id);
  if (message.author) posted.set_author(actor_ref_key(*message.author));
  if (message.acting_for) posted.set_acting_for(actor_ref_key(*message.acting_for));
  posted.set_mention_count(static_cast<std::uint32_t>(message.mentions.size()));
  if (message.origin) posted.set_origin(std::string(store::to_text(message.origin->source)));
  if (message.quote) posted.set_quote_message_id(message.quote->message_id);
  if (conversation.channel_id) posted.set_channel_id(*conversation.channel_id);
  std::optional<std::string_view> actor;
  if (message.author && message.author->type == ActorKind::kUser) actor = message.author->id;
  return domain::conversation_event(
      actor, conversation,
      events::Payload::of<events::PayloadKind::conversation_message_posted>(std::move(posted)));
}

}  // namespace ruk::conversations
