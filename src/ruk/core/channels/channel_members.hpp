// Who belongs to a channel: the member list (for the default channel, every person of the space),
// and adding members: people join open channels themselves, members of an invited channel bring
// in other people of the space. Every new entry is written with its event in one store write.
#pragma once

#include <string>
#include <vector>

#include "ruk/core/channels/channel_access.hpp"

namespace ruk::channels {

inline constexpr std::size_t kMaxAddedMembers = 50;

[[nodiscard]] domain::SpaceResult<std::vector<store::ChannelMemberRecord>> list_space_channel_members(
    const ChannelServices& services, const domain::Caller& caller, const std::string& organisation_id,
    const std::string& space_id, const std::string& channel_id);

[[nodiscard]] domain::SpaceResult<std::vector<store::ChannelMemberRecord>> add_space_channel_members(
    const ChannelServices& services, const domain::Caller& caller, const std::string& organisation_id,
    const std::string& space_id, const std::string& channel_id, const std::vector<std::string>& user_ids);

}  // namespace ruk::channels
