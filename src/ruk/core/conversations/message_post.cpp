#include "ruk/core/conversations/message_post.hpp"

#include "ruk/base/ids.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/conversations/author_defaults.hpp"
#include "ruk/core/conversations/chat_message.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/message_append.hpp"
#include "ruk/core/conversations/participant_records.hpp"

namespace ruk::conversations {

ConversationResult<void> post_agent_disabled_notice(const ConversationServices& services,
                                                    store::ConversationRecord& conversation,
                                                    std::span<const std::string> keys) {
  if (keys.empty()) return {};
  SystemNotice notice;
  notice.kind = SystemNoticeKind::kAgentDisabled;
  notice.participants = normalise_notice_keys(keys);
  ChatMessage message;
  message.id = new_uuid_v7_string();
  message.role = ChatRole::kSystem;
  message.created_at = services.now();
  message.author = new_actor_ref(ActorKind::kSystem, kSystemActorId);
  message.notice = std::move(notice);
  return append_conversation_message(services, conversation, message, {});
}

bool is_rule_line(std::string_view line) {
  line = trim_unicode_whitespace(line);
  if (line.empty()) return false;
  const char mark = line.front();
  if (mark != '*' && mark != '-' && mark != '=' && mark != '_') return false;
  std::size_t marks = 0;
  while (!line.empty()) {
    const std::size_t next = line.find(mark);
    // What lies between two marks may only be white space.
    if (!trim_unicode_whitespace(line.substr(0, next)).empty()) return false;
    if (next == std::string_view::npos) break;
    ++marks;
    line.remove_prefix(next + 1);
  }
  return marks >= 3;
}

}  // namespace ruk::conversations
