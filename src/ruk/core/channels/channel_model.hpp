// The channels of a space: the ids derived from a space (the default channel's), the default
// channel every space has without anybody creating it (named "General" in the organisation's
// language, stored the first time it is needed), loading a space's channel by id, and the events
// of member changes. Reads the stores afresh on every call and keeps nothing; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ruk/core/domain/space_error.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/store/records/outbox_event.hpp"
#include "ruk/core/store/records/actor_ref.hpp"
#include "ruk/core/store/records/channel_records.hpp"
#include "ruk/core/store/records/locale.hpp"

namespace ruk::channels {

inline constexpr std::string_view kDefaultChannelKind = "default-channel";

// A UUID text from SHA-256 of "kind\norganisation\nspace": its first 16 bytes with the version
// (4) and variant bits set.
[[nodiscard]] std::string space_channel_id(std::string_view kind, std::string_view organisation_id,
                                           std::string_view space_id);
[[nodiscard]] std::string default_channel_id(std::string_view organisation_id, std::string_view space_id);
[[nodiscard]] bool is_default_channel(const store::ChannelRecord& channel);

// "General" in the locale's language; English without one.
[[nodiscard]] std::string_view default_channel_base_name(std::optional<store::Locale> locale);

// 404 "channel not found": the one answer for a channel that is missing or may not be seen.
[[nodiscard]] domain::SpaceError channel_not_found();

// The space's stored default channel, created when absent. `locale` names the language of its name
// (none: the organisation's); `actor` becomes its creator (none: the system).
[[nodiscard]] domain::SpaceResult<store::ChannelRecord> ensure_default_channel(
    const domain::SpaceServices& services, const std::string& organisation_id, const std::string& space_id,
    std::optional<store::Locale> locale = std::nullopt, std::optional<store::ActorRef> actor = std::nullopt);

// The space's channel by id, the default channel included (ensured); none for a channel of another
// space or none at all.
[[nodiscard]] domain::SpaceResult<std::optional<store::ChannelRecord>> load_space_channel(
    const domain::SpaceServices& services, const std::string& organisation_id, const std::string& space_id,
    const std::string& channel_id);

// The events of a member joining or leaving: `source` "ruk" for changes made in the product (with
// who made them), "platform" for those that follow a bound chat channel (without).
[[nodiscard]] store::OutboxEvent build_channel_member_added_event(const std::optional<std::string>& by,
                                                                  const store::ChannelRecord& channel,
                                                                  const std::string& user_id, std::string_view source);
[[nodiscard]] store::OutboxEvent build_channel_member_removed_event(const std::optional<std::string>& by,
                                                                    const store::ChannelRecord& channel,
                                                                    const std::string& user_id,
                                                                    std::string_view source);

}  // namespace ruk::channels
