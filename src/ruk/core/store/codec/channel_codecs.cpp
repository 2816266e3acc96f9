// Bodies of channels, channel members and conversation participants, and the stored form of a
// member's notify level. Each record lists its fields once beside its declaration; the record
// codec is instantiated for it here.
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/codec/stored_record.hpp"
#include "ruk/core/store/records/channel_records.hpp"
#include "ruk/core/store/records/participant_record.hpp"

namespace ruk::store {
namespace bj = boost::json;

void read_stored_notify(json::FieldReader& reader, std::string_view key, std::optional<NotifyLevel>& out) {
  const bool new_posts = reader.has("notify_new_posts") && reader.boolean("notify_new_posts");
  const auto notify = reader.opt_enumeration<NotifyLevel>(key);
  out = new_posts ? std::optional(NotifyLevel::kNewPosts) : notify;
}

void write_stored_notify(bj::object& out, std::string_view key, const std::optional<NotifyLevel>& level) {
  const bj::string_view json_key(key.data(), key.size());
  if (!level) {
    out[json_key] = nullptr;
  } else if (*level == NotifyLevel::kNewPosts) {
    out[json_key] = codec::enum_value(NotifyLevel::kMentions);
    out["notify_new_posts"] = true;
  } else {
    out[json_key] = codec::enum_value(*level);
  }
}

RUK_STORE_DESCRIBED_BODY(ChannelRecord);
RUK_STORE_DESCRIBED_BODY(ChannelMemberRecord);
RUK_STORE_DESCRIBED_BODY(ParticipantRecord);

}  // namespace ruk::store
