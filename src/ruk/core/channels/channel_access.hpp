// Who may see and read a channel: channels switched on and the release gate open, the caller's
// read access to the space, then the channel's membership mode, the caller's member entry and the
// caller's standing (creator, space admin). A channel the caller may not see is answered exactly
// like a missing one. Reads the stores afresh on every call; safe from any thread.
#pragma once

#include <optional>
#include <string>

#include "ruk/core/domain/caller.hpp"
#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/domain/space_error.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/channel_records.hpp"

namespace ruk::channels {

struct ChannelServices {
  domain::SpaceServices spaces;
  // The server's switch for channels; the release gate is asked as well.
  bool channels_enabled = false;
};

struct ChannelAccess {
  store::ChannelRecord channel;
  domain::AccessibleSpace space;
  std::optional<store::ChannelMemberRecord> member;
  // False for a caller who only sees the channel because they may manage it.
  bool reads_in_full = false;
};

// 404 "channel not found" while channels are off or the release gate is closed.
[[nodiscard]] domain::SpaceResult<void> require_channels_available(const ChannelServices& services);

// A space admin, or the person who created the channel.
[[nodiscard]] bool may_manage_channel(const domain::Caller& caller, const domain::SpaceAccessFacts& facts,
                                      const store::ChannelRecord& channel);

[[nodiscard]] domain::SpaceResult<ChannelAccess> load_readable_channel(const ChannelServices& services,
                                                                       const domain::Caller& caller,
                                                                       const std::string& organisation_id,
                                                                       const std::string& space_id,
                                                                       const std::string& channel_id);

}  // namespace ruk::channels
