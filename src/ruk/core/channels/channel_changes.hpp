// Creating and changing a channel: the checks in their fixed order (channels available, the
// caller's access to the space, the texts, the membership rules, the default agent), then one
// store write holding the record, its member entries and its events. A change is made on a copy
// of the stored record and written only while the stored record is still the one read, so two
// writers never overwrite each other's change. Safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ruk/core/channels/channel_access.hpp"
#include "ruk/core/channels/channel_view.hpp"

namespace ruk::channels {

inline constexpr std::size_t kChannelNameMax = 80;
inline constexpr std::size_t kChannelPurposeMax = 1000;

struct NewChannel {
  std::string name;
  std::optional<std::string> purpose;
  std::optional<store::ChannelMembership> membership;
  std::optional<std::string> default_agent;
  std::vector<std::string> members;
};

// Creates an open channel; a person who creates it is its first member. Answers the base view.
[[nodiscard]] domain::SpaceResult<ChannelView> create_space_channel(const ChannelServices& services,
                                                                    const domain::Caller& caller,
                                                                    const std::string& organisation_id,
                                                                    const std::string& space_id,
                                                                    const NewChannel& request);

struct ChannelChange {
  std::optional<std::string> name;
  std::optional<std::string> purpose;
  // Absent: unchanged; holding none: cleared.
  std::optional<std::optional<std::string>> default_agent;
  std::optional<bool> archived;
  std::optional<store::NotifyLevel> notify;
};

// Applies the change and answers the channel's detail as it now stands.
[[nodiscard]] domain::SpaceResult<ChannelView> change_space_channel(const ChannelServices& services,
                                                                    const domain::Caller& caller,
                                                                    const std::string& organisation_id,
                                                                    const std::string& space_id,
                                                                    const std::string& channel_id,
                                                                    const ChannelChange& change);

// Removes the caller's own member entry: people leave channels themselves, never the default
// channel or a platform channel, never through a service identity.
[[nodiscard]] domain::SpaceResult<void> leave_space_channel(const ChannelServices& services,
                                                            const domain::Caller& caller,
                                                            const std::string& organisation_id,
                                                            const std::string& space_id,
                                                            const std::string& channel_id,
                                                            const std::string& user_id);

// Deletes an open channel for good (members and thread index with it); space admins and its creator.
[[nodiscard]] domain::SpaceResult<void> delete_space_channel(const ChannelServices& services,
                                                             const domain::Caller& caller,
                                                             const std::string& organisation_id,
                                                             const std::string& space_id,
                                                             const std::string& channel_id);

// The trimmed text: "required" when empty (when `required`), "too_long" beyond `max_chars`
// characters with the detail `max`.
[[nodiscard]] domain::SpaceResult<std::string> checked_channel_text(std::string_view field, std::string_view text,
                                                                    std::size_t max_chars, bool required);

}  // namespace ruk::channels
