// Bodies of user profiles, agent profiles and space conversation settings, and the stored form
// of notification preferences. Each record lists its fields once beside its declaration; the
// record codec is instantiated for it here.
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/stored_record.hpp"
#include "ruk/core/store/records/profile_records.hpp"

namespace ruk::store {
namespace bj = boost::json;

namespace {

std::string text_of(bj::string_view s) { return std::string(s.data(), s.size()); }

}  // namespace

void json_read(json::FieldReader& outer, std::string_view key, const bj::value& value, NotificationPreferences& p) {
  if (!value.is_object()) {
    outer.wrong_type(key, value, json::Want(json::Want::Kind::kRecord, "NotificationPreferences"));
    return;
  }
  json::FieldReader r(value.get_object(), outer.dialect());
  if (const bj::object* levels = r.object_at("levels", false)) {
    for (const auto& item : *levels) {
      if (auto level = r.enum_value<NotifyLevel>("levels", item.value())) p.levels[text_of(item.key())] = *level;
    }
  }
  if (auto new_posts = r.opt_strings("new_posts_levels")) {
    for (const auto& level_key : *new_posts) p.levels[level_key] = NotifyLevel::kNewPosts;
  }
  if (const bj::value* off = r.present("email_off")) {
    if (!off->is_array()) {
      r.wrong_type("email_off", *off, json::Want::Kind::kArray);
    } else {
      for (const auto& kind : off->get_array()) {
        if (auto k = r.enum_value<NotificationKind>("email_off", kind)) p.email_off.push_back(*k);
      }
    }
  }
  if (r.has("daily_digest")) p.daily_digest = r.boolean("daily_digest");
  if (const bj::object* delivery = r.object_at("delivery", false)) {
    for (const auto& item : *delivery) {
      if (!item.value().is_object()) {
        r.fault("invalid type for field `delivery`: expected an object of deliveries");
        break;
      }
      auto entry = json::read_record<KindDelivery>(item.value(), r.dialect());
      if (!entry) {
        r.nested_fault("delivery", entry.error());
        break;
      }
      p.delivery[text_of(item.key())] = *entry;
    }
  }
  outer.absorb(key, r);
}

bj::value json_write(const NotificationPreferences& p) {
  bj::object o;
  bj::object levels;
  bj::array new_posts;
  for (const auto& [level_key, level] : p.levels) {
    levels[codec::sv(level_key)] =
        codec::enum_value(level == NotifyLevel::kNewPosts ? NotifyLevel::kMentions : level);
    if (level == NotifyLevel::kNewPosts) new_posts.emplace_back(codec::sv(level_key));
  }
  o["levels"] = std::move(levels);
  if (!new_posts.empty()) o["new_posts_levels"] = std::move(new_posts);
  bj::array email_off;
  for (auto kind : p.email_off) email_off.push_back(codec::enum_value(kind));
  o["email_off"] = std::move(email_off);
  o["daily_digest"] = p.daily_digest;
  bj::object delivery;
  for (const auto& [kind, d] : p.delivery) delivery[codec::sv(kind)] = json::record_object(d);
  o["delivery"] = std::move(delivery);
  return o;
}

RUK_STORE_DESCRIBED_BODY(UserProfileRecord);
RUK_STORE_DESCRIBED_BODY(AgentProfileRecord);
RUK_STORE_DESCRIBED_BODY(WorkspaceConversationSettingsRecord);

}  // namespace ruk::store
