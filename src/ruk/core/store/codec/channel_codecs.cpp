// Bodies of channels and channel members.
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/json_fields.hpp"
#include "ruk/core/store/records/channel_records.hpp"
#include "ruk/core/store/records/participant_record.hpp"

namespace ruk::store {
namespace json = boost::json;
using codec::FieldReader;
using codec::sv;

namespace {

// Older readers know no "new_posts" level: it is written as "mentions" plus a flag.
void write_notify(json::object& o, const std::optional<NotifyLevel>& notify) {
  if (!notify) {
    o["notify"] = nullptr;
  } else if (*notify == NotifyLevel::kNewPosts) {
    o["notify"] = "mentions";
    o["notify_new_posts"] = true;
  } else {
    o["notify"] = codec::enum_value(*notify);
  }
}

std::optional<NotifyLevel> read_notify(FieldReader& r) {
  const bool new_posts = r.has("notify_new_posts") && r.boolean("notify_new_posts");
  const auto notify = r.opt_enumeration<NotifyLevel>("notify");
  return new_posts ? std::optional(NotifyLevel::kNewPosts) : notify;
}

}  // namespace

std::string write_body(const ChannelRecord& c) {
  json::object o;
  o["organisation_id"] = sv(c.organisation_id);
  o["workspace_id"] = sv(c.workspace_id);
  o["id"] = sv(c.id);
  o["name"] = sv(c.name);
  o["purpose"] = sv(c.purpose);
  o["membership"] = codec::enum_value(c.membership);
  o["default_agent"] = codec::opt_value(c.default_agent);
  o["pinned_file_ids"] = codec::strings_value(c.pinned_file_ids);
  json::object actor;
  actor["type"] = codec::enum_value(c.created_by.type);
  actor["id"] = sv(c.created_by.id);
  o["created_by"] = std::move(actor);
  o["updates"] = c.updates;
  o["binding_id"] = codec::opt_value(c.binding_id);
  o["archived_at"] = codec::opt_value(c.archived_at);
  o["created_at"] = codec::time_value(c.created_at);
  o["updated_at"] = codec::time_value(c.updated_at);
  o["platform_deleted_at"] = codec::opt_value(c.platform_deleted_at);
  return codec::write_object(o);
}

template <>
StoreResult<ChannelRecord> read_body<ChannelRecord>(std::string_view text) {
  return codec::read_object<ChannelRecord>(text, [](FieldReader& r) {
    ChannelRecord c;
    c.organisation_id = r.str("organisation_id");
    c.workspace_id = r.str("workspace_id");
    c.id = r.str("id");
    c.name = r.str("name");
    // Defaulted fields accept absence, not null.
    if (r.has("purpose")) c.purpose = r.str("purpose");
    if (r.has("membership")) c.membership = r.enumeration("membership", ChannelMembership::kOpen);
    c.default_agent = r.opt_str("default_agent");
    if (r.has("pinned_file_ids")) c.pinned_file_ids = r.strings("pinned_file_ids");
    if (auto a = r.nested("created_by", true, [](FieldReader& in) {
          return ActorRef{in.enumeration("type", ActorType::kUser), in.str("id")};
        }))
      c.created_by = std::move(*a);
    if (r.has("updates")) c.updates = r.boolean("updates");
    c.binding_id = r.opt_str("binding_id");
    c.archived_at = r.opt_instant("archived_at");
    c.created_at = r.instant("created_at");
    c.updated_at = r.instant("updated_at");
    c.platform_deleted_at = r.opt_instant("platform_deleted_at");
    return c;
  });
}

std::string write_body(const ChannelMemberRecord& m) {
  json::object o;
  o["organisation_id"] = sv(m.organisation_id);
  o["workspace_id"] = sv(m.workspace_id);
  o["channel_id"] = sv(m.channel_id);
  o["user_id"] = sv(m.user_id);
  o["added_by"] = codec::opt_value(m.added_by);
  o["joined_at"] = codec::time_value(m.joined_at);
  write_notify(o, m.notify);
  return codec::write_object(o);
}

template <>
StoreResult<ChannelMemberRecord> read_body<ChannelMemberRecord>(std::string_view text) {
  return codec::read_object<ChannelMemberRecord>(text, [](FieldReader& r) {
    ChannelMemberRecord m;
    m.organisation_id = r.str("organisation_id");
    m.workspace_id = r.str("workspace_id");
    m.channel_id = r.str("channel_id");
    m.user_id = r.str("user_id");
    m.added_by = r.opt_str("added_by");
    m.joined_at = r.instant("joined_at");
    m.notify = read_notify(r);
    return m;
  });
}

std::string write_body(const ParticipantRecord& p) {
  json::object o;
  o["organisation_id"] = sv(p.organisation_id);
  o["conversation_id"] = sv(p.conversation_id);
  o["workspace_id"] = sv(p.workspace_id);
  o["participant_type"] = codec::enum_value(p.participant_type);
  o["id"] = sv(p.id);
  o["state"] = codec::enum_value(p.state);
  o["added_by"] = codec::opt_value(p.added_by);
  o["joined_at"] = codec::time_value(p.joined_at);
  o["last_read"] = codec::opt_value(p.last_read);
  write_notify(o, p.notify);
  o["pinned"] = p.pinned;
  o["last_read_at"] = codec::opt_value(p.last_read_at);
  o["archived_at"] = codec::opt_value(p.archived_at);
  o["updated_at"] = codec::time_value(p.updated_at);
  return codec::write_object(o);
}

template <>
StoreResult<ParticipantRecord> read_body<ParticipantRecord>(std::string_view text) {
  return codec::read_object<ParticipantRecord>(text, [](FieldReader& r) {
    ParticipantRecord p;
    p.organisation_id = r.str("organisation_id");
    p.conversation_id = r.str("conversation_id");
    p.workspace_id = r.str("workspace_id");
    p.participant_type = r.enumeration("participant_type", ParticipantType::kUser);
    p.id = r.str("id");
    if (r.has("state")) p.state = r.enumeration("state", ParticipantState::kActive);
    p.added_by = r.opt_str("added_by");
    p.joined_at = r.instant("joined_at");
    p.last_read = r.opt_i64("last_read");
    p.notify = read_notify(r);
    if (r.has("pinned")) p.pinned = r.boolean("pinned");
    p.last_read_at = r.opt_instant("last_read_at");
    p.archived_at = r.opt_instant("archived_at");
    p.updated_at = r.instant("updated_at");
    return p;
  });
}

}  // namespace ruk::store
