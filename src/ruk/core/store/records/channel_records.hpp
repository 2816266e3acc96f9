// A channel of a space and a member of a channel. Value types.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/base/time.hpp"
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

struct ChannelMemberRecord {
  std::string organisation_id;
  std::string workspace_id;
  std::string channel_id;
  std::string user_id;
  std::optional<std::string> added_by;
  Instant joined_at;
  friend bool operator==(const ChannelMemberRecord&, const ChannelMemberRecord&) = default;
};

// Refusals of a channel write are answers, not errors.
enum class ChannelWriteResult { kCreated, kUpdated, kNameTaken, kExists };

struct ChannelWriteOutcome {
  ChannelWriteResult result = ChannelWriteResult::kCreated;
  std::optional<std::string> holder_id;  // the channel holding the name, for kNameTaken
  friend bool operator==(const ChannelWriteOutcome&, const ChannelWriteOutcome&) = default;
};

}  // namespace ruk::store
