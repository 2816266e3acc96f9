// Bodies of mirrored messages, mirror threads, platform members and placeholders.
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/json_fields.hpp"
#include "ruk/core/store/records/chat_mirror_records.hpp"

namespace ruk::store {
namespace json = boost::json;
using codec::FieldReader;
using codec::sv;

std::string write_body(const MirrorMessageRecord& m) {
  json::object o;
  o["platform_message_key"] = sv(m.platform_message_key);
  o["organisation_id"] = sv(m.organisation_id);
  o["conversation_id"] = sv(m.conversation_id);
  o["message_id"] = sv(m.message_id);
  o["origin"] = codec::enum_value(m.origin);
  o["platform"] = codec::enum_value(m.platform);
  o["channel"] = sv(m.channel);
  o["platform_message_id"] = sv(m.platform_message_id);
  o["thread"] = codec::opt_value(m.thread);
  o["platform_at"] = codec::time_value(m.platform_at);
  o["deleted"] = m.deleted;
  o["created_at"] = codec::time_value(m.created_at);
  return codec::write_object(o);
}

template <>
StoreResult<MirrorMessageRecord> read_body<MirrorMessageRecord>(std::string_view text) {
  return codec::read_object<MirrorMessageRecord>(text, [](FieldReader& r) {
    MirrorMessageRecord m;
    m.platform_message_key = r.str("platform_message_key");
    m.organisation_id = r.str("organisation_id");
    m.conversation_id = r.str("conversation_id");
    m.message_id = r.str("message_id");
    m.origin = r.enumeration("origin", MirrorOrigin::kRuk);
    m.platform = r.enumeration("platform", Platform::kSlack);
    m.channel = r.str("channel");
    m.platform_message_id = r.str("platform_message_id");
    m.thread = r.opt_str("thread");
    m.platform_at = r.instant("platform_at");
    if (r.has("deleted")) m.deleted = r.boolean("deleted");
    m.created_at = r.instant("created_at");
    return m;
  });
}

std::string write_body(const MirrorThreadRecord& t) {
  json::object o;
  o["organisation_id"] = sv(t.organisation_id);
  o["conversation_id"] = sv(t.conversation_id);
  o["workspace_id"] = sv(t.workspace_id);
  o["binding_id"] = sv(t.binding_id);
  o["installation_id"] = sv(t.installation_id);
  o["platform"] = codec::enum_value(t.platform);
  o["platform_workspace_id"] = sv(t.platform_workspace_id);
  o["channel"] = sv(t.channel);
  o["thread_root"] = sv(t.thread_root);
  o["thread_key"] = sv(t.thread_key);
  o["teams_service_url"] = codec::opt_value(t.teams_service_url);
  o["created_at"] = codec::time_value(t.created_at);
  return codec::write_object(o);
}

template <>
StoreResult<MirrorThreadRecord> read_body<MirrorThreadRecord>(std::string_view text) {
  return codec::read_object<MirrorThreadRecord>(text, [](FieldReader& r) {
    MirrorThreadRecord t;
    t.organisation_id = r.str("organisation_id");
    t.conversation_id = r.str("conversation_id");
    t.workspace_id = r.str("workspace_id");
    t.binding_id = r.str("binding_id");
    t.installation_id = r.str("installation_id");
    t.platform = r.enumeration("platform", Platform::kSlack);
    t.platform_workspace_id = r.str("platform_workspace_id");
    t.channel = r.str("channel");
    t.thread_root = r.str("thread_root");
    t.thread_key = r.str("thread_key");
    t.teams_service_url = r.opt_str("teams_service_url");
    t.created_at = r.instant("created_at");
    return t;
  });
}

std::string write_body(const PlatformMemberRecord& m) {
  json::object o;
  o["organisation_id"] = sv(m.organisation_id);
  o["binding_id"] = sv(m.binding_id);
  o["platform_user_id"] = sv(m.platform_user_id);
  o["user_id"] = codec::opt_value(m.user_id);
  o["updated_at"] = codec::time_value(m.updated_at);
  o["added_at"] = codec::opt_value(m.added_at);
  o["removed_at"] = codec::opt_value(m.removed_at);
  o["confirmed_at"] = codec::opt_value(m.confirmed_at);
  o["listed"] = m.listed;
  return codec::write_object(o);
}

template <>
StoreResult<PlatformMemberRecord> read_body<PlatformMemberRecord>(std::string_view text) {
  return codec::read_object<PlatformMemberRecord>(text, [](FieldReader& r) {
    PlatformMemberRecord m;
    m.organisation_id = r.str("organisation_id");
    m.binding_id = r.str("binding_id");
    m.platform_user_id = r.str("platform_user_id");
    m.user_id = r.opt_str("user_id");
    m.updated_at = r.instant("updated_at");
    m.added_at = r.opt_instant("added_at");
    m.removed_at = r.opt_instant("removed_at");
    m.confirmed_at = r.opt_instant("confirmed_at");
    if (r.has("listed")) m.listed = r.boolean("listed");
    return m;
  });
}

std::string write_body(const PlaceholderRecord& p) {
  json::object o;
  o["id"] = sv(p.id);
  o["organisation_id"] = sv(p.organisation_id);
  o["platform"] = codec::enum_value(p.platform);
  o["platform_workspace_id"] = sv(p.platform_workspace_id);
  o["platform_user_id"] = sv(p.platform_user_id);
  o["display_name"] = sv(p.display_name);
  o["created_at"] = codec::time_value(p.created_at);
  return codec::write_object(o);
}

template <>
StoreResult<PlaceholderRecord> read_body<PlaceholderRecord>(std::string_view text) {
  return codec::read_object<PlaceholderRecord>(text, [](FieldReader& r) {
    PlaceholderRecord p;
    p.id = r.str("id");
    p.organisation_id = r.str("organisation_id");
    p.platform = r.enumeration("platform", Platform::kSlack);
    p.platform_workspace_id = r.str("platform_workspace_id");
    p.platform_user_id = r.str("platform_user_id");
    p.display_name = r.str("display_name");
    p.created_at = r.instant("created_at");
    return p;
  });
}

}  // namespace ruk::store
