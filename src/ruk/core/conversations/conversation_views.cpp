#include "ruk/core/conversations/conversation_views.hpp"

#include <algorithm>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "ruk/core/conversations/chat_codec.hpp"

namespace ruk::conversations {
namespace {

namespace bj = boost::json;

// Members gathered in any order and written sorted by the bytes of their keys.
class SortedObject {
 public:
  SortedObject& put(std::string_view key, bj::value value) {
    members_.emplace_back(std::string(key), std::move(value));
    return *this;
  }
  SortedObject& text(std::string_view key, std::string_view value) { return put(key, bj::string(value)); }
  SortedObject& time(std::string_view key, Instant t) { return text(key, format_rfc3339(t, FractionDigits::kAuto)); }
  template <class E>
  SortedObject& word(std::string_view key, E value) {
    return text(key, store::to_text(value));
  }
  SortedObject& opt_text(std::string_view key, const std::optional<std::string>& value) {
    return value ? text(key, *value) : *this;
  }
  SortedObject& opt_time(std::string_view key, const std::optional<Instant>& value) {
    return value ? time(key, *value) : *this;
  }
  template <class E>
  SortedObject& opt_word(std::string_view key, const std::optional<E>& value) {
    return value ? word(key, *value) : *this;
  }
  SortedObject& opt_actor(std::string_view key, const std::optional<ActorRef>& actor) {
    return actor ? put(key, actor_value(*actor)) : *this;
  }
  [[nodiscard]] bj::value finish() {
    std::sort(members_.begin(), members_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bj::object object;
    object.reserve(members_.size());
    for (auto& [k, v] : members_) object.emplace(k, std::move(v));
    return object;
  }

  static bj::value actor_value(const ActorRef& actor) {
    return SortedObject().word("type", actor.type).text("id", actor.id).finish();
  }

 private:
  std::vector<std::pair<std::string, bj::value>> members_;
};

bj::value texts(const std::vector<std::string>& items) {
  bj::array out;
  for (const auto& item : items) out.emplace_back(bj::string(item));
  return out;
}

bj::value chat_origin_value(const store::ChatOrigin& origin) {
  return SortedObject()
      .word("platform", origin.platform)
      .opt_text("binding_id", origin.binding_id)
      .opt_text("channel_name", origin.channel_name)
      .finish();
}

}  // namespace

ConversationView conversation_view(const store::ConversationRecord& record) {
  ConversationView view;
  view.id = record.id;
  view.workspace_id = record.workspace_id.value_or("");
  view.visibility = record.visibility.value_or("private");
  view.title = record.title;
  view.agent_id = record.agent_id;
  view.chat_origin = record.chat_origin;
  view.channel_id = record.channel_id;
  view.pinned = record.pinned;
  view.created_at = record.created_at;
  view.updated_at = record.updated_at;
  return view;
}

QueueState queue_state(store::QueueSnapshot snapshot) {
  QueueState state;
  state.items = std::move(snapshot.messages);
  state.paused = snapshot.paused_reason.has_value();
  state.paused_reason = snapshot.paused_reason;
  return state;
}

bj::value reply_preview_to_value(const ReplyPreview& p) {
  SortedObject o;
  o.text("message_id", p.message_id)
      .opt_actor("author", p.author)
      .opt_text("author_name", p.author_name)
      .opt_word("author_platform", p.author_platform)
      .time("created_at", p.created_at)
      .text("excerpt", p.excerpt)
      .text("text", p.text);
  if (p.text_cut) o.put("text_cut", true);
  if (!p.mentions.empty()) o.put("mentions", texts(p.mentions));
  return o.finish();
}

bj::value conversation_view_to_value(const ConversationView& v) {
  SortedObject o;
  o.text("id", v.id)
      .text("space_id", v.workspace_id)
      .text("workspace_id", v.workspace_id)
      .text("visibility", v.visibility)
      .text("title", v.title)
      .opt_text("agent_id", v.agent_id)
      .opt_text("channel_id", v.channel_id)
      .put("pinned", v.pinned)
      .time("created_at", v.created_at)
      .time("updated_at", v.updated_at)
      .opt_word("kind", v.kind)
      .opt_text("peer_key", v.peer_key)
      .opt_word("answer_mode", v.answer_mode)
      .opt_word("status", v.status)
      .opt_text("assignee", v.assignee)
      .opt_actor("created_by", v.created_by)
      .opt_time("last_message_at", v.last_message_at)
      .opt_word("notify", v.notify)
      .opt_time("archived_at", v.archived_at)
      .opt_time("last_reply_at", v.last_reply_at)
      .opt_actor("last_reply_by", v.last_reply_by)
      .opt_word("run_state", v.run_state);
  if (v.chat_origin) o.put("chat_origin", chat_origin_value(*v.chat_origin));
  if (v.participant_keys) o.put("participant_keys", texts(*v.participant_keys));
  if (v.last_read) o.put("last_read", *v.last_read);
  if (v.unread_count) o.put("unread_count", *v.unread_count);
  if (v.mentioned) o.put("mentioned", *v.mentioned);
  if (v.can_post) o.put("can_post", *v.can_post);
  if (v.reply_count) o.put("reply_count", *v.reply_count);
  if (v.latest_replies) {
    bj::array replies;
    for (const auto& r : *v.latest_replies) replies.push_back(reply_preview_to_value(r));
    o.put("latest_replies", std::move(replies));
  }
  if (v.post) o.put("post", reply_preview_to_value(*v.post));
  return o.finish();
}

bj::value queued_message_to_value(const store::QueuedMessageRecord& m) {
  SortedObject o;
  bj::array attachments;
  for (const auto& a : m.attachments) attachments.push_back(chat_attachment_to_value(a));
  o.text("id", m.id)
      .text("conversation_id", m.conversation_id)
      .text("author_id", m.author_id)
      .text("text", m.text)
      .put("attachments", std::move(attachments))
      .opt_text("model", m.model)
      .opt_text("agent_id", m.agent_id)
      .word("source", m.source)
      .opt_text("follow_up_of", m.follow_up_of)
      .opt_text("resumes_ask_id", m.resume_ask_id)
      .put("position", m.position)
      .put("version", m.version)
      .time("created_at", m.created_at)
      .time("updated_at", m.updated_at);
  if (!m.mentions.empty()) o.put("mentions", texts(m.mentions));
  if (m.quote) o.put("quote", message_quote_to_value(MessageQuote{*m.quote, {}, {}, {}, {}, false}));
  return o.finish();
}

bj::value queue_state_to_value(const QueueState& queue) {
  bj::array items;
  for (const auto& item : queue.items) items.push_back(queued_message_to_value(item));
  return SortedObject()
      .put("items", std::move(items))
      .put("paused", queue.paused)
      .opt_word("paused_reason", queue.paused_reason)
      .finish();
}

bj::value conversation_detail_to_value(const ConversationDetail& detail) {
  bj::array messages;
  messages.reserve(detail.messages.size());
  for (const auto& m : detail.messages) messages.push_back(chat_message_to_value(m));
  SortedObject o;
  o.put("conversation", conversation_view_to_value(detail.conversation))
      .put("messages", std::move(messages))
      .opt_text("active_run_id", detail.active_run_id)
      .put("queue", queue_state_to_value(detail.queue));
  if (detail.stream_seq) o.put("stream_seq", *detail.stream_seq);
  if (detail.mirror) {
    o.put("mirror", SortedObject()
                        .word("platform", detail.mirror->platform)
                        .opt_text("channel_name", detail.mirror->channel_name)
                        .put("hidden_external_messages", detail.mirror->hidden_external_messages)
                        .finish());
  }
  return o.finish();
}

}  // namespace ruk::conversations
