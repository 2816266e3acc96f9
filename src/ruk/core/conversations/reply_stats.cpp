#include "ruk/core/conversations/reply_stats.hpp"

#include <algorithm>

#include "ruk/core/conversations/author_defaults.hpp"
#include "ruk/core/conversations/chat_codec.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/participants.hpp"
#include "ruk/core/store/conversation_store.hpp"

namespace ruk::conversations {
namespace {

constexpr std::uint32_t kOpeningRowsRead = 20;
constexpr std::uint32_t kLatestRowsRead = 12;
constexpr std::size_t kLatestRepliesShown = 3;

bool countable(const ChatMessage& m) { return m.role != ChatRole::kSystem && !m.is_deleted(); }

}  // namespace

ReplyStats empty_reply_stats() {
  ReplyStats stats;
  stats.through_seq = -1;
  stats.recent_authors = std::vector<std::string>{};
  return stats;
}

void add_reply_to_stats(ReplyStats& stats, const ChatMessage& message, std::int64_t seq) {
  stats.through_seq = std::max(stats.through_seq, seq);
  if (message.role == ChatRole::kSystem) return;
  const bool was_opened = stats.opened;
  stats.opened = true;
  if (message.is_deleted()) return;
  if (message.author) {
    if (auto key = participant_key_of(*message.author)) {
      auto& authors = stats.recent_authors ? *stats.recent_authors : stats.recent_authors.emplace();
      std::erase(authors, *key);
      authors.insert(authors.begin(), std::move(*key));
      if (authors.size() > kRecentAuthorsKept) authors.resize(kRecentAuthorsKept);
    }
  }
  if (!was_opened) return;
  stats.count += 1;
  if (stats.last_at && message.created_at < *stats.last_at) return;
  stats.last_at = message.created_at;
  stats.last_by = message.author;
}

std::optional<ReplyStats> apply_reply_increment(const std::optional<ReplyStats>& current, std::int64_t seq,
                                                const ChatMessage& message) {
  if (current) {
    if (current->through_seq >= seq) return current;
    if (!current->recent_authors || seq != current->through_seq + 1) return std::nullopt;
    ReplyStats next = *current;
    add_reply_to_stats(next, message, seq);
    return next;
  }
  if (seq != 0) return std::nullopt;
  ReplyStats fresh = empty_reply_stats();
  add_reply_to_stats(fresh, message, seq);
  return fresh;
}

std::optional<ChatMessage> parse_stored_chat_message(std::string_view chat_json,
                                                     const store::ConversationRecord& conversation) {
  auto message = parse_chat_message(chat_json);
  if (!message) return std::nullopt;
  fill_actor_from_principal(conversation, *message);
  return std::move(*message);
}

ReplyStats reply_stats_from_rows(const store::ConversationRecord& conversation, std::vector<StoredMessage> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  ReplyStats stats = empty_reply_stats();
  for (const auto& row : rows) {
    if (auto message = parse_stored_chat_message(row.chat_json, conversation)) {
      add_reply_to_stats(stats, *message, row.seq);
    } else {
      stats.through_seq = std::max(stats.through_seq, row.seq);
    }
  }
  return stats;
}

ConversationResult<ReplyStats> recompute_reply_stats(const ConversationServices& services,
                                                     const store::ConversationRecord& conversation) {
  auto rows = RUK_TRY(from_store(
      services.stores.conversation_store->list_messages(conversation.organisation_id, conversation.id)));
  return reply_stats_from_rows(conversation, std::move(rows));
}

ConversationResult<ReplyStats> update_reply_stats_after_append(const ConversationServices& services,
                                                               const store::ConversationRecord& conversation,
                                                               const std::optional<ReplyStats>& current,
                                                               const ChatMessage& message, std::int64_t seq) {
  ChatMessage filled = message;
  fill_actor_from_principal(conversation, filled);
  if (auto advanced = apply_reply_increment(current, seq, filled)) return std::move(*advanced);
  return recompute_reply_stats(services, conversation);
}

ConversationResult<ReplyStats> refresh_reply_stats(const ConversationServices& services,
                                                   const store::ConversationRecord& conversation) {
  auto stats = RUK_TRY(recompute_reply_stats(services, conversation));
  RUK_CHECK(from_store(
      services.stores.conversation_store->set_reply_state(conversation.organisation_id, conversation.id, stats)));
  return stats;
}

std::optional<ChatMessage> load_thread_opening_message(const ConversationServices& services,
                                                       const store::ConversationRecord& conversation) {
  auto rows = services.stores.conversation_store->list_first_messages(conversation.organisation_id, conversation.id,
                                                                      kOpeningRowsRead);
  if (!rows) return std::nullopt;
  std::stable_sort(rows->begin(), rows->end(), [](const auto& a, const auto& b) { return a.seq < b.seq; });
  for (const auto& row : *rows) {
    auto message = parse_stored_chat_message(row.chat_json, conversation);
    if (!message || message->role == ChatRole::kSystem) continue;
    if (message->is_deleted()) return std::nullopt;
    return message;
  }
  return std::nullopt;
}

std::optional<std::vector<ChatMessage>> load_latest_replies(const ConversationServices& services,
                                                            const store::ConversationRecord& conversation) {
  if (!conversation.reply_stats) return std::nullopt;
  const std::uint32_t count = conversation.reply_stats->count;
  if (count == 0) return std::vector<ChatMessage>{};
  auto rows = services.stores.conversation_store->list_latest_messages(conversation.organisation_id, conversation.id,
                                                                       kLatestRowsRead);
  if (!rows) return std::nullopt;
  std::stable_sort(rows->begin(), rows->end(), [](const auto& a, const auto& b) { return a.seq > b.seq; });
  const std::size_t wanted = std::min<std::size_t>(count, kLatestRepliesShown);
  std::vector<ChatMessage> replies;
  for (const auto& row : *rows) {
    if (replies.size() == wanted) break;
    auto message = parse_stored_chat_message(row.chat_json, conversation);
    if (message && countable(*message)) replies.push_back(std::move(*message));
  }
  std::reverse(replies.begin(), replies.end());
  return replies;
}

}  // namespace ruk::conversations
