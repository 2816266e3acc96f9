// Bodies beside a conversation's log: queued messages, pause reasons, feedback and forks.
#include "ruk/base/json.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/json_fields.hpp"
#include "ruk/core/store/records/feedback_record.hpp"
#include "ruk/core/store/records/fork_record.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"

namespace ruk::store {
namespace json = boost::json;
using codec::FieldReader;
using codec::sv;

std::string write_body(const QueuedMessageRecord& q) {
  json::object o;
  o["id"] = sv(q.id);
  o["organisation_id"] = sv(q.organisation_id);
  o["conversation_id"] = sv(q.conversation_id);
  o["author_id"] = sv(q.author_id);
  o["principal_type"] = codec::enum_value(q.principal_type);
  o["api_key_id"] = codec::opt_value(q.api_key_id);
  o["text"] = sv(q.text);
  json::array attachments;
  for (const auto& a : q.attachments) {
    json::object ao;
    ao["file_id"] = sv(a.file_id);
    ao["name"] = sv(a.name);
    attachments.push_back(std::move(ao));
  }
  o["attachments"] = std::move(attachments);
  o["model"] = codec::opt_value(q.model);
  o["agent_id"] = codec::opt_value(q.agent_id);
  json::object context;
  if (q.context.organisation_id) context["organisation_id"] = sv(*q.context.organisation_id);
  if (q.context.user_id) context["user_id"] = sv(*q.context.user_id);
  o["context"] = std::move(context);
  o["client_message_id"] = codec::opt_value(q.client_message_id);
  o["source"] = codec::enum_value(q.source);
  if (q.relay) {
    json::object t;
    t["platform"] = codec::enum_value(q.relay->platform);
    t["installation_id"] = sv(q.relay->installation_id);
    t["platform_workspace_id"] = sv(q.relay->platform_workspace_id);
    t["channel_id"] = sv(q.relay->channel_id);
    t["thread_root"] = codec::opt_value(q.relay->thread_root);
    t["teams_service_url"] = codec::opt_value(q.relay->teams_service_url);
    o["relay"] = std::move(t);
  } else {
    o["relay"] = nullptr;
  }
  o["shared_sources_only"] = q.shared_sources_only;
  o["mentions"] = codec::strings_value(q.mentions);
  if (q.quote) o["quote"] = sv(*q.quote);
  o["turn_agents"] = codec::strings_value(q.turn_agents);
  if (q.interface_locale) o["interface_locale"] = codec::enum_value(*q.interface_locale);
  o["follow_up_of"] = codec::opt_value(q.follow_up_of);
  o["resume_ask_id"] = codec::opt_value(q.resume_ask_id);
  o["position"] = q.position;
  o["version"] = q.version;
  o["created_at"] = codec::time_value(q.created_at);
  o["updated_at"] = codec::time_value(q.updated_at);
  return codec::write_object(o);
}

template <>
StoreResult<QueuedMessageRecord> read_body<QueuedMessageRecord>(std::string_view text) {
  return codec::read_object<QueuedMessageRecord>(text, [](FieldReader& r) {
    QueuedMessageRecord q;
    q.id = r.str("id");
    q.organisation_id = r.str("organisation_id");
    q.conversation_id = r.str("conversation_id");
    q.author_id = r.str("author_id");
    if (r.has("principal_type")) {
      // Also read in the form that names the variant as the one key of an object with a null value.
      const json::value* v = r.required("principal_type");
      if (v && v->is_object() && v->get_object().size() == 1 && v->get_object().begin()->value().is_null()) {
        const auto key = v->get_object().begin()->key();
        if (auto t = enum_from_text<MemberType>(std::string_view(key.data(), key.size()))) q.principal_type = *t;
        else r.fault("unknown variant `" + std::string(key.data(), key.size()) + "` for field `principal_type`");
      } else if (v) {
        q.principal_type = r.enum_value<MemberType>("principal_type", *v).value_or(MemberType::kUser);
      }
    }
    q.api_key_id = r.opt_str("api_key_id");
    q.text = r.str("text");
    if (r.has("attachments")) {
      const json::value* v = r.required("attachments");
      if (v && !v->is_array()) r.wrong_type("attachments", "an array");
      if (v && v->is_array()) {
        for (const auto& item : v->get_array()) {
          if (!item.is_object()) {
            r.wrong_type("attachments", "an array of objects");
            break;
          }
          auto a = r.within(item.get_object(),
                            [](FieldReader& in) { return ChatAttachment{in.str("file_id"), in.str("name")}; });
          if (!a) break;
          q.attachments.push_back(std::move(*a));
        }
      }
    }
    q.model = r.opt_str("model");
    q.agent_id = r.opt_str("agent_id");
    if (r.has("context")) {
      if (auto c = r.nested("context", true, [](FieldReader& in) {
          return MessageContext{in.opt_str("organisation_id"), in.opt_str("user_id")};
        }))
        q.context = std::move(*c);
    }
    q.client_message_id = r.opt_str("client_message_id");
    q.source = r.enumeration("source", QueueSource::kWeb);
    q.relay = r.nested("relay", false, [](FieldReader& in) {
      ChatTarget target;
      target.platform = in.enumeration("platform", Platform::kSlack);
      target.installation_id = in.str("installation_id");
      target.platform_workspace_id = in.str("platform_workspace_id");
      target.channel_id = in.str("channel_id");
      target.thread_root = in.opt_str("thread_root");
      target.teams_service_url = in.opt_str("teams_service_url");
      return target;
    });
    if (r.has("shared_sources_only")) q.shared_sources_only = r.boolean("shared_sources_only");
    if (r.has("mentions")) q.mentions = r.strings("mentions");
    q.quote = r.opt_str("quote");
    if (r.has("turn_agents")) q.turn_agents = r.strings("turn_agents");
    q.interface_locale = r.opt_enumeration<Locale>("interface_locale");
    q.follow_up_of = r.opt_str("follow_up_of");
    q.resume_ask_id = r.opt_str("resume_ask_id");
    q.position = r.i64("position");
    q.version = r.i64("version");
    q.created_at = r.instant("created_at");
    q.updated_at = r.instant("updated_at");
    return q;
  });
}

std::string write_pause_reason(QueuePauseReason reason) {
  std::string out;
  ruk::json::write_string(out, to_text(reason));
  return out;
}

StoreResult<QueuePauseReason> read_pause_reason(std::string_view text) {
  auto parsed = ruk::json::parse(text);
  if (!parsed) return fail(StoreError::backend(parsed.error().message));
  std::string_view word;
  if (parsed->is_string()) {
    word = std::string_view(parsed->get_string().data(), parsed->get_string().size());
  } else if (parsed->is_object() && parsed->get_object().size() == 1 &&
             parsed->get_object().begin()->value().is_null()) {
    // The other form older writers used: an object whose one key names the reason.
    const auto key = parsed->get_object().begin()->key();
    word = std::string_view(key.data(), key.size());
  } else {
    return fail(StoreError::backend("invalid type: expected a string"));
  }
  if (auto r = enum_from_text<QueuePauseReason>(word)) return *r;
  return fail(StoreError::backend("unknown variant `" + std::string(word) +
                                  "`, expected one of `failed`, `cancelled`, `stopped`"));
}

std::string write_body(const FeedbackRecord& f) {
  json::object o;
  o["message_id"] = sv(f.message_id);
  o["user_id"] = sv(f.user_id);
  o["rating"] = codec::enum_value(f.rating);
  o["rated_at"] = codec::time_value(f.rated_at);
  return codec::write_object(o);
}

template <>
StoreResult<FeedbackRecord> read_body<FeedbackRecord>(std::string_view text) {
  return codec::read_object<FeedbackRecord>(text, [](FieldReader& r) {
    FeedbackRecord f;
    f.message_id = r.str("message_id");
    f.user_id = r.str("user_id");
    f.rating = r.enumeration("rating", Feedback::kUp);
    f.rated_at = r.instant("rated_at");
    return f;
  });
}

std::string write_body(const ForkRecord& f) {
  json::object o;
  o["fork_seq"] = f.fork_seq;
  o["variant"] = f.variant;
  o["active"] = f.active;
  o["tail"] = codec::opt_value(f.tail);
  o["created_at"] = codec::time_value(f.created_at);
  return codec::write_object(o);
}

template <>
StoreResult<ForkRecord> read_body<ForkRecord>(std::string_view text) {
  return codec::read_object<ForkRecord>(text, [](FieldReader& r) {
    ForkRecord f;
    f.fork_seq = r.i64("fork_seq");
    f.variant = r.i32("variant");
    f.active = r.boolean("active");
    f.tail = r.opt_str("tail");
    f.created_at = r.instant("created_at");
    return f;
  });
}

}  // namespace ruk::store
