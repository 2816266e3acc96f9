// A channel's pinned files: listed in pin order as far as the caller can open them, pinned (at
// most twenty) and unpinned by editors of the space while the channel is not archived. A pin
// change is written only while the stored channel is the one read, so it never brings back a
// channel deleted meanwhile nor overwrites a change made meanwhile.
#pragma once

#include <string>
#include <vector>

#include "ruk/core/channels/channel_access.hpp"
#include "ruk/core/store/records/file_tree_records.hpp"

namespace ruk::channels {

inline constexpr std::size_t kMaxPins = 20;

[[nodiscard]] domain::SpaceResult<std::vector<store::FileRecord>> list_channel_pins(
    const ChannelServices& services, const domain::Caller& caller, const std::string& organisation_id,
    const std::string& space_id, const std::string& channel_id);

[[nodiscard]] domain::SpaceResult<std::vector<store::FileRecord>> pin_channel_file(
    const ChannelServices& services, const domain::Caller& caller, const std::string& organisation_id,
    const std::string& space_id, const std::string& channel_id, const std::string& file_id);

[[nodiscard]] domain::SpaceResult<void> unpin_channel_file(const ChannelServices& services,
                                                           const domain::Caller& caller,
                                                           const std::string& organisation_id,
                                                           const std::string& space_id,
                                                           const std::string& channel_id, const std::string& file_id);

}  // namespace ruk::channels
