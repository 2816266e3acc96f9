// Channels of a space and their members as stored. Value types.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/actor_ref.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class ChannelMembership { kOpen, kInvited, kPlatform };
RUK_STORE_ENUM_WORDS(ChannelMembership, std::string_view("open"), std::string_view("invited"),
                     std::string_view("platform"));

struct ChannelRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string id;
  std::string name;  // its name key is unique within the space
  std::string purpose;
  ChannelMembership membership = ChannelMembership::kOpen;
  std::optional<std::string> default_agent;
  std::vector<std::string> pinned_file_ids;
  ActorRef created_by;
  bool updates = false;  // the space's updates channel
  std::optional<std::string> binding_id;
  std::optional<Instant> archived_at;
  Instant created_at;
  Instant updated_at;
  std::optional<Instant> platform_deleted_at;
  friend bool operator==(const ChannelRecord&, const ChannelRecord&) = default;
};
RUK_DESCRIBE_RECORD(ChannelRecord, organisation_id, workspace_id, id, name, purpose, membership, default_agent,
                    pinned_file_ids, created_by, updates, binding_id, archived_at, created_at, updated_at,
                    platform_deleted_at);
constexpr auto json_field_forms(const ChannelRecord*) {
  return std::tuple{json::field(&ChannelRecord::purpose, json::Presence::kDefault),
                    json::field(&ChannelRecord::membership, json::Presence::kDefault),
                    json::field(&ChannelRecord::pinned_file_ids, json::Presence::kDefault),
                    json::field(&ChannelRecord::updates, json::Presence::kDefault)};
}

struct ChannelMemberRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string channel_id;
  std::string user_id;
  std::optional<std::string> added_by;
  Instant joined_at;
  std::optional<NotifyLevel> notify;  // new_posts is stored as "mentions" plus "notify_new_posts": true
  friend bool operator==(const ChannelMemberRecord&, const ChannelMemberRecord&) = default;
};
RUK_DESCRIBE_RECORD(ChannelMemberRecord, organisation_id, workspace_id, channel_id, user_id, added_by, joined_at,
                    notify);
constexpr auto json_field_forms(const ChannelMemberRecord*) {
  return std::tuple{json::custom_field(&ChannelMemberRecord::notify, read_stored_notify, write_stored_notify)};
}

// The answers of channel writes that a taken name or id refuses.
struct CreateChannelOutcome {
  enum class Kind { kCreated, kNameTaken, kAlreadyExists };
  Kind kind = Kind::kCreated;
  std::string holder_id;  // the channel holding the name, for kNameTaken
  friend bool operator==(const CreateChannelOutcome&, const CreateChannelOutcome&) = default;
};

struct UpdateChannelOutcome {
  enum class Kind { kUpdated, kNameTaken };
  Kind kind = Kind::kUpdated;
  std::string holder_id;  // for kNameTaken
  friend bool operator==(const UpdateChannelOutcome&, const UpdateChannelOutcome&) = default;
};

}  // namespace ruk::store
