// Bodies of user profiles, agent profiles and space conversation settings.
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/json_fields.hpp"
#include "ruk/core/store/records/profile_records.hpp"

namespace ruk::store {
namespace json = boost::json;
using codec::FieldReader;
using codec::sv;

namespace {

std::string text_of(json::string_view s) { return std::string(s.data(), s.size()); }

json::value preferences_value(const NotificationPreferences& p) {
  json::object o;
  json::object levels;
  json::array new_posts;
  for (const auto& [key, level] : p.levels) {
    // Older readers know no "new_posts" in `levels`: it is written as "mentions" plus a list.
    levels[sv(key)] = codec::enum_value(level == NotifyLevel::kNewPosts ? NotifyLevel::kMentions : level);
    if (level == NotifyLevel::kNewPosts) new_posts.emplace_back(sv(key));
  }
  o["levels"] = std::move(levels);
  if (!new_posts.empty()) o["new_posts_levels"] = std::move(new_posts);
  json::array email_off;
  for (auto kind : p.email_off) email_off.push_back(codec::enum_value(kind));
  o["email_off"] = std::move(email_off);
  o["daily_digest"] = p.daily_digest;
  json::object delivery;
  for (const auto& [key, d] : p.delivery) {
    json::object entry;
    entry["method"] = codec::enum_value(d.method);
    entry["frequency"] = codec::enum_value(d.frequency);
    delivery[sv(key)] = std::move(entry);
  }
  o["delivery"] = std::move(delivery);
  return o;
}

NotificationPreferences read_preferences(FieldReader& outer, const json::object& o) {
  NotificationPreferences p;
  FieldReader r(o);
  if (const json::object* levels = r.object_at("levels", false)) {
    for (const auto& item : *levels) {
      const std::string key = text_of(item.key());
      if (auto level = r.enum_value<NotifyLevel>("levels", item.value())) p.levels[key] = *level;
    }
  }
  if (auto new_posts = r.opt_strings("new_posts_levels"))
    for (const auto& key : *new_posts) p.levels[key] = NotifyLevel::kNewPosts;
  if (const json::value* off = r.present("email_off")) {
    if (!off->is_array()) {
      r.wrong_type("email_off", "an array");
    } else {
      for (const auto& kind : off->get_array())
        if (auto k = r.enum_value<NotificationKind>("email_off", kind)) p.email_off.push_back(*k);
    }
  }
  if (r.has("daily_digest")) p.daily_digest = r.boolean("daily_digest");
  if (const json::object* delivery = r.object_at("delivery", false)) {
    for (const auto& item : *delivery) {
      if (!item.value().is_object()) {
        r.wrong_type("delivery", "an object of deliveries");
        break;
      }
      auto d = r.within(item.value().get_object(), [](FieldReader& in) {
        return KindDelivery{in.enumeration("method", DeliveryMethod::kInbox),
                            in.enumeration("frequency", DeliveryFrequency::kImmediately)};
      });
      if (!d) break;
      p.delivery[text_of(item.key())] = *d;
    }
  }
  if (auto done = r.finish(); !done) outer.absorb(done.error());
  return p;
}

}  // namespace

std::string write_body(const UserProfileRecord& u) {
  json::object o;
  o["organisation_id"] = sv(u.organisation_id);
  o["user_id"] = sv(u.user_id);
  o["title"] = codec::opt_value(u.title);
  o["about"] = codec::opt_value(u.about);
  if (u.status) {
    json::object st;
    st["emoji"] = codec::opt_value(u.status->emoji);
    st["text"] = codec::opt_value(u.status->text);
    st["until"] = codec::opt_value(u.status->until);
    o["status"] = std::move(st);
  } else {
    o["status"] = nullptr;
  }
  o["do_not_disturb_until"] = codec::opt_value(u.do_not_disturb_until);
  o["notifications"] = preferences_value(u.notifications);
  o["updated_at"] = codec::time_value(u.updated_at);
  return codec::write_object(o);
}

template <>
StoreResult<UserProfileRecord> read_body<UserProfileRecord>(std::string_view text) {
  return codec::read_object<UserProfileRecord>(text, [](FieldReader& r) {
    UserProfileRecord u;
    u.organisation_id = r.str("organisation_id");
    u.user_id = r.str("user_id");
    u.title = r.opt_str("title");
    u.about = r.opt_str("about");
    u.status = r.nested("status", false, [](FieldReader& in) {
      return CustomStatus{in.opt_str("emoji"), in.opt_str("text"), in.opt_instant("until")};
    });
    u.do_not_disturb_until = r.opt_instant("do_not_disturb_until");
    if (r.has("notifications")) {
      if (const json::object* n = r.object_at("notifications", true)) u.notifications = read_preferences(r, *n);
    }
    u.updated_at = r.instant("updated_at");
    return u;
  });
}

std::string write_body(const AgentProfileRecord& a) {
  json::object o;
  o["organisation_id"] = sv(a.organisation_id);
  o["workspace_id"] = sv(a.workspace_id);
  o["agent_id"] = sv(a.agent_id);
  o["owner_user_id"] = codec::opt_value(a.owner_user_id);
  o["avatar"] = codec::opt_value(a.avatar);
  o["description"] = codec::opt_value(a.description);
  o["may_start_conversations"] = a.may_start_conversations;
  o["updated_at"] = codec::time_value(a.updated_at);
  return codec::write_object(o);
}

template <>
StoreResult<AgentProfileRecord> read_body<AgentProfileRecord>(std::string_view text) {
  return codec::read_object<AgentProfileRecord>(text, [](FieldReader& r) {
    AgentProfileRecord a;
    a.organisation_id = r.str("organisation_id");
    a.workspace_id = r.str("workspace_id");
    a.agent_id = r.str("agent_id");
    a.owner_user_id = r.opt_str("owner_user_id");
    a.avatar = r.opt_str("avatar");
    a.description = r.opt_str("description");
    if (r.has("may_start_conversations")) a.may_start_conversations = r.boolean("may_start_conversations");
    a.updated_at = r.instant("updated_at");
    return a;
  });
}

std::string write_body(const WorkspaceConversationSettingsRecord& w) {
  json::object o;
  o["organisation_id"] = sv(w.organisation_id);
  o["workspace_id"] = sv(w.workspace_id);
  o["agent_conversations"] = codec::enum_value(w.agent_conversations);
  if (w.agent_conversations_channel_id) o["agent_conversations_channel_id"] = sv(*w.agent_conversations_channel_id);
  o["invites"] = codec::enum_value(w.invites);
  o["retention_days"] = codec::opt_value(w.retention_days);
  o["email_previews"] = w.email_previews;
  o["updated_at"] = codec::time_value(w.updated_at);
  return codec::write_object(o);
}

template <>
StoreResult<WorkspaceConversationSettingsRecord> read_body<WorkspaceConversationSettingsRecord>(
    std::string_view text) {
  return codec::read_object<WorkspaceConversationSettingsRecord>(text, [](FieldReader& r) {
    WorkspaceConversationSettingsRecord w;
    w.organisation_id = r.str("organisation_id");
    w.workspace_id = r.str("workspace_id");
    if (r.has("agent_conversations"))
      w.agent_conversations = r.enumeration("agent_conversations", AgentConversations::kPrivateAllowed);
    w.agent_conversations_channel_id = r.opt_str("agent_conversations_channel_id");
    if (r.has("invites")) w.invites = r.enumeration("invites", InvitePolicy::kParticipants);
    if (auto days = r.opt_u64("retention_days", UINT32_MAX)) w.retention_days = static_cast<std::uint32_t>(*days);
    if (r.has("email_previews")) w.email_previews = r.boolean("email_previews");
    w.updated_at = r.instant("updated_at");
    return w;
  });
}

}  // namespace ruk::store
