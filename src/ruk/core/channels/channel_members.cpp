#include "ruk/core/channels/channel_members.hpp"

#include <algorithm>

#include "ruk/base/unicode_text.hpp"
#include "ruk/core/channels/channel_model.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::channels {

namespace {

using domain::SpaceError;
using domain::SpaceResult;

constexpr std::uint32_t kSpaceMembersPage = 100;

SpaceResult<std::vector<store::ChannelMemberRecord>> member_list(const ChannelServices& services,
                                                                 const ChannelAccess& access) {
  if (!access.reads_in_full) return fail(channel_not_found());
  const auto& stores = services.spaces.stores;
  const store::ChannelRecord& channel = access.channel;
  auto stored =
      RUK_TRY(domain::from_store(stores.channel_store->list_channel_members(channel.organisation_id, channel.id)));
  if (!is_default_channel(channel)) return stored;

  std::vector<store::ChannelMemberRecord> members;
  store::PageRequest page{std::nullopt, kSpaceMembersPage};
  while (true) {
    auto people = RUK_TRY(domain::from_store(
        stores.workspace_store->list_members(channel.organisation_id, channel.workspace_id, page)));
    for (const auto& person : people.items) {
      if (person.member_type != store::MemberType::kUser) continue;
      const auto entry = std::ranges::find(stored, person.user_id, &store::ChannelMemberRecord::user_id);
      members.push_back(entry != stored.end()
                            ? *entry
                            : store::ChannelMemberRecord{channel.organisation_id, channel.workspace_id, channel.id,
                                                         person.user_id, std::nullopt, person.joined_at, std::nullopt});
    }
    if (!people.next_cursor) break;
    page.cursor = people.next_cursor;
  }
  return members;
}

SpaceResult<std::vector<std::string>> normalised_user_ids(const std::vector<std::string>& user_ids) {
  std::vector<std::string> kept;
  for (const auto& raw : user_ids) {
    const std::string id(trim_unicode_whitespace(raw));
    if (id.empty() || std::ranges::find(kept, id) != kept.end()) continue;
    if (kept.size() == kMaxAddedMembers)
      return fail(SpaceError::invalid("user_ids", "too_many", "user_ids must have at most 50 entries",
                                      {domain::ErrorDetail{"max", static_cast<std::int64_t>(kMaxAddedMembers)}}));
    kept.push_back(id);
  }
  if (kept.empty()) return fail(SpaceError::invalid("user_ids", "required", "user_ids must not be empty"));
  return kept;
}

SpaceError not_a_channel_member() {
  return SpaceError::refused(403, "not_a_channel_member", "only the channel's members change who belongs to it");
}

}  // namespace

SpaceResult<std::vector<store::ChannelMemberRecord>> list_space_channel_members(const ChannelServices& services,
                                                                                const domain::Caller& caller,
                                                                                const std::string& organisation_id,
                                                                                const std::string& space_id,
                                                                                const std::string& channel_id) {
  const auto access = RUK_TRY(load_readable_channel(services, caller, organisation_id, space_id, channel_id));
  return member_list(services, access);
}

SpaceResult<std::vector<store::ChannelMemberRecord>> add_space_channel_members(
    const ChannelServices& services, const domain::Caller& caller, const std::string& organisation_id,
    const std::string& space_id, const std::string& channel_id, const std::vector<std::string>& user_ids) {
  if (caller.service_identity) {
    RUK_CHECK(require_channels_available(services));
    return fail(SpaceError::refused(403, "insufficient_scope", "API keys never invite, mention or reach people"));
  }
  const auto access = RUK_TRY(load_readable_channel(services, caller, organisation_id, space_id, channel_id));
  const store::ChannelRecord& channel = access.channel;
  if (channel.membership == store::ChannelMembership::kInvited && !access.member) return fail(not_a_channel_member());
  if (!access.reads_in_full) return fail(channel_not_found());
  if (channel.archived_at)
    return fail(SpaceError::refused(409, "channel_archived", "this channel is archived and read-only"));
  (void)RUK_TRY(domain::require_space_access(services.spaces, caller, organisation_id, space_id,
                                             domain::SpaceAccess::kPost));
  const auto ids = RUK_TRY(normalised_user_ids(user_ids));
  switch (channel.membership) {
    case store::ChannelMembership::kPlatform:
      return fail(SpaceError::refused(409, "platform_membership",
                                      "this channel's members follow its Slack or Teams channel"));
    case store::ChannelMembership::kInvited:
      break;
    case store::ChannelMembership::kOpen:
      if (ids.size() != 1 || ids.front() != caller.user_id())
        return fail(SpaceError::invalid("", "", "people join an open channel themselves: name only yourself"));
      if (is_default_channel(channel)) return member_list(services, access);
      break;
  }

  const auto& stores = services.spaces.stores;
  for (const auto& id : ids) {
    auto member = RUK_TRY(domain::from_store(stores.workspace_store->get_member(organisation_id, space_id, id)));
    if (!member || member->member_type != store::MemberType::kUser)
      return fail(SpaceError::refused(422, "not_a_workspace_member", "user:" + id + " is not a member of this space"));
  }
  const Instant now = services.spaces.now();
  std::vector<store::ChannelMemberRecord> added;
  std::vector<store::OutboxEvent> events;
  for (const auto& id : ids) {
    if (RUK_TRY(domain::from_store(stores.channel_store->get_channel_member(organisation_id, channel.id, id))))
      continue;
    std::optional<std::string> added_by;
    if (id != caller.user_id()) added_by = caller.user_id();
    added.push_back({organisation_id, space_id, channel.id, id, added_by, now, std::nullopt});
    events.push_back(build_channel_member_added_event(caller.user_id(), channel, id, "ruk"));
  }
  if (!added.empty()) RUK_CHECK(domain::from_store(stores.channel_store->put_channel_member(added, events)));
  return member_list(services, access);
}

}  // namespace ruk::channels
