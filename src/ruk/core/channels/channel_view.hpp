// The channel as a caller sees it: the record's fields, whether the caller belongs and their
// notification level, the member count, and (in the full view) the latest activity of its threads
// and whether an agent works in it; the limited view of an invited channel seen only by those who
// may manage it blanks what only members read. Built from the stores on every call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/core/channels/channel_access.hpp"
#include "ruk/core/store/records/actor_ref.hpp"
#include "ruk/core/store/records/activity.hpp"
#include "ruk/core/store/records/channel_records.hpp"
#include "ruk/core/store/records/platform.hpp"

namespace ruk::channels {

struct ChannelView {
  std::string id;
  std::string workspace_id;
  std::string name;
  std::string purpose;
  store::ChannelMembership membership = store::ChannelMembership::kOpen;
  std::optional<std::string> default_agent;
  std::vector<std::string> pinned_file_ids;
  store::ActorRef created_by;
  bool updates = false;
  bool is_default = false;
  std::optional<Instant> archived_at;
  bool member = false;
  std::uint32_t member_count = 0;
  std::optional<store::NotifyLevel> notify;
  std::optional<Instant> last_activity_at;
  bool working = false;  // an agent's turn is queued or running in one of its threads
  std::optional<store::Platform> platform;
  std::optional<std::string> platform_channel_name;
  bool mirrored = false;
  Instant created_at;
  Instant updated_at;
  friend bool operator==(const ChannelView&, const ChannelView&) = default;
};

// The record's fields and the caller's entry among `members`; nothing read.
[[nodiscard]] ChannelView channel_view_base(const std::string& caller_id, const store::ChannelRecord& channel,
                                            const std::vector<store::ChannelMemberRecord>& members);

// The complete view for the caller.
[[nodiscard]] domain::SpaceResult<ChannelView> channel_detail(const ChannelServices& services,
                                                              const domain::Caller& caller,
                                                              const store::ChannelRecord& channel,
                                                              const std::vector<store::ChannelMemberRecord>& members);

// Every channel of the space the caller may see, by name (case ignored), then id; the space's
// default channel is stored first when it is not yet.
[[nodiscard]] domain::SpaceResult<std::vector<ChannelView>> list_space_channels(const ChannelServices& services,
                                                                                const domain::Caller& caller,
                                                                                const std::string& organisation_id,
                                                                                const std::string& space_id);

// One channel the caller reads.
[[nodiscard]] domain::SpaceResult<ChannelView> get_space_channel(const ChannelServices& services,
                                                                 const domain::Caller& caller,
                                                                 const std::string& organisation_id,
                                                                 const std::string& space_id,
                                                                 const std::string& channel_id);

}  // namespace ruk::channels
