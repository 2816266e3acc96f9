#include "ruk/core/channels/channel_changes.hpp"

#include "ruk/base/ids.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/channels/channel_model.hpp"
#include "ruk/core/domain/area_events.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::channels {

namespace {

using domain::SpaceError;
using domain::SpaceResult;

constexpr std::string_view kBuiltInAgent = "ruk";

// Only the built-in assistant is active in every space; agents of their own are not kept here.
SpaceResult<void> check_agent_in_space(const std::string& agent) {
  if (agent == kBuiltInAgent) return {};
  return fail(SpaceError::refused(422, "agent_not_enabled", agent + " is not active in this space"));
}

store::ActorRef actor_of(const domain::Caller& caller) {
  return {caller.service_identity ? store::ActorType::kServiceIdentity : store::ActorType::kUser, caller.user_id()};
}

store::OutboxEvent created_event(const store::ChannelRecord& channel, const std::string& by) {
  events::PayloadMessage<events::PayloadKind::channel_created> message;
  message.set_channel_id(channel.id);
  message.set_membership(std::string(store::to_text(channel.membership)));
  message.set_by(by);
  return events::build_event_envelope(by, channel.organisation_id, channel.workspace_id,
                                      events::Payload::of<events::PayloadKind::channel_created>(std::move(message)));
}

store::OutboxEvent archived_event(const store::ChannelRecord& channel, const std::string& by, bool archived) {
  events::PayloadMessage<events::PayloadKind::channel_archived> message;
  message.set_channel_id(channel.id);
  message.set_archived(archived);
  message.set_by(by);
  return events::build_event_envelope(by, channel.organisation_id, channel.workspace_id,
                                      events::Payload::of<events::PayloadKind::channel_archived>(std::move(message)));
}

SpaceError name_taken() {
  return SpaceError::refused(409, "channel_name_taken", "another channel of this space has this name");
}

}  // namespace

SpaceResult<std::string> checked_channel_text(std::string_view field, std::string_view text, std::size_t max_chars,
                                              bool required) {
  const std::string_view trimmed = trim_unicode_whitespace(text);
  if (required && trimmed.empty())
    return fail(SpaceError::invalid(std::string(field), "required", std::string(field) + " must not be empty"));
  if (count_code_points(trimmed) > max_chars)
    return fail(SpaceError::invalid(std::string(field), "too_long",
                                    std::string(field) + " must be at most " + std::to_string(max_chars) + " characters",
                                    {domain::ErrorDetail{"max", static_cast<std::int64_t>(max_chars)}}));
  return std::string(trimmed);
}

SpaceResult<ChannelView> create_space_channel(const ChannelServices& services, const domain::Caller& caller,
                                              const std::string& organisation_id, const std::string& space_id,
                                              const NewChannel& request) {
  RUK_CHECK(require_channels_available(services));
  (void)RUK_TRY(domain::require_space_access(services.spaces, caller, organisation_id, space_id,
                                             domain::SpaceAccess::kWriteContent));
  std::string name = RUK_TRY(checked_channel_text("name", request.name, kChannelNameMax, true));
  std::string purpose = RUK_TRY(checked_channel_text("purpose", request.purpose.value_or(""), kChannelPurposeMax, false));
  if (request.membership == store::ChannelMembership::kPlatform)
    return fail(SpaceError::invalid("", "", "platform channels come from a Slack or Teams binding"));
  if (request.membership == store::ChannelMembership::kInvited)
    return fail(SpaceError::invalid("membership", "channels_are_open",
                                    "every channel is open to its space; keep confidential work in a space of its own "
                                    "or a group conversation"));
  if (!request.members.empty())
    return fail(SpaceError::invalid("members", "channels_are_open",
                                    "channels take no members: everyone in the space joins them themselves"));
  if (request.default_agent) RUK_CHECK(check_agent_in_space(*request.default_agent));

  const Instant now = services.spaces.now();
  store::ChannelRecord channel;
  channel.organisation_id = organisation_id;
  channel.workspace_id = space_id;
  channel.id = new_uuid_v7_string();
  channel.name = std::move(name);
  channel.purpose = std::move(purpose);
  channel.membership = store::ChannelMembership::kOpen;
  channel.default_agent = request.default_agent;
  channel.created_by = actor_of(caller);
  channel.created_at = channel.updated_at = now;

  std::vector<store::ChannelMemberRecord> members;
  std::vector<store::OutboxEvent> events = {created_event(channel, caller.user_id())};
  if (!caller.service_identity) {
    members.push_back({organisation_id, space_id, channel.id, caller.user_id(), std::nullopt, now, std::nullopt});
    events.push_back(build_channel_member_added_event(caller.user_id(), channel, caller.user_id(), "ruk"));
  }
  const auto outcome =
      RUK_TRY(domain::from_store(services.spaces.stores.channel_store->create_channel(channel, members, events)));
  if (outcome.kind == store::CreateChannelOutcome::Kind::kNameTaken) return fail(name_taken());
  if (outcome.kind == store::CreateChannelOutcome::Kind::kAlreadyExists)
    return fail(SpaceError::internal("a new channel id is taken: " + channel.id));
  return channel_view_base(caller.user_id(), channel, members);
}

SpaceResult<ChannelView> change_space_channel(const ChannelServices& services, const domain::Caller& caller,
                                              const std::string& organisation_id, const std::string& space_id,
                                              const std::string& channel_id, const ChannelChange& change) {
  auto access = RUK_TRY(load_readable_channel(services, caller, organisation_id, space_id, channel_id));
  const store::ChannelRecord& stored = access.channel;
  const bool manages = change.name || change.purpose || change.default_agent || change.archived;
  if (manages) {
    if (!may_manage_channel(caller, access.space.facts, stored))
      return fail(SpaceError::refused(403, "forbidden", "only space admins and the channel's creator change a channel"));
    (void)RUK_TRY(domain::require_space_access(services.spaces, caller, organisation_id, space_id,
                                               domain::SpaceAccess::kPost));
  }

  store::ChannelRecord record = stored;
  std::vector<std::string> changed;
  if (change.name) {
    std::string name = RUK_TRY(checked_channel_text("name", *change.name, kChannelNameMax, true));
    if (name != record.name) {
      record.name = std::move(name);
      changed.emplace_back("name");
    }
  }
  if (change.purpose) {
    std::string purpose = RUK_TRY(checked_channel_text("purpose", *change.purpose, kChannelPurposeMax, false));
    if (purpose != record.purpose) {
      record.purpose = std::move(purpose);
      changed.emplace_back("purpose");
    }
  }
  if (change.default_agent) {
    if (const auto& agent = *change.default_agent) RUK_CHECK(check_agent_in_space(*agent));
    if (*change.default_agent != record.default_agent) {
      record.default_agent = *change.default_agent;
      changed.emplace_back("default_agent");
    }
  }

  const Instant now = services.spaces.now();
  std::vector<store::OutboxEvent> events;
  if (change.archived == true) {
    if (is_default_channel(record))
      return fail(SpaceError::invalid("channel", "default_channel",
                                      "the space's default channel can't be archived, deleted or bound"));
    if (!record.archived_at) {
      record.archived_at = now;
      events.push_back(archived_event(record, caller.user_id(), true));
    }
  } else if (change.archived == false && record.archived_at) {
    if (record.membership == store::ChannelMembership::kInvited)
      return fail(SpaceError::invalid("archived", "channels_are_open",
                                      "an invited channel stays archived: every channel is open now, and its threads "
                                      "become private conversations"));
    record.archived_at.reset();
    events.push_back(archived_event(record, caller.user_id(), false));
  }
  if (!changed.empty() && stored.archived_at && change.archived != false)
    return fail(SpaceError::refused(409, "channel_archived", "this channel is archived and read-only"));
  if (!changed.empty()) events.push_back(domain::channel_updated_event(caller.user_id(), record, changed, ""));

  // Whether the caller may keep a notification level is known before anything is written, so a
  // refused request stores nothing.
  std::optional<store::ChannelMemberRecord> member = access.member;
  if (change.notify) {
    if (!member && is_default_channel(record) && !caller.service_identity)
      member = store::ChannelMemberRecord{organisation_id, space_id, record.id, caller.user_id(), std::nullopt, now,
                                          std::nullopt};
    if (!member) return fail(SpaceError::invalid("", "", "join the channel to choose how its threads notify you"));
  }

  store::ChannelStore& channels = *services.spaces.stores.channel_store;
  if (!events.empty()) {
    record.updated_at = now;
    const auto outcome =
        RUK_TRY(domain::from_store(channels.update_channel(record, stored.name, events, stored.updated_at)));
    switch (outcome.kind) {
      case store::UpdateChannelOutcome::Kind::kUpdated:
        break;
      case store::UpdateChannelOutcome::Kind::kNameTaken:
        return fail(name_taken());
      case store::UpdateChannelOutcome::Kind::kMissing:
        return fail(channel_not_found());
      case store::UpdateChannelOutcome::Kind::kChanged:
        return fail(SpaceError::refused(409, "conflict", "the channel changed meanwhile; load it again and retry"));
    }
  }
  if (change.notify) {
    member->notify = *change.notify;
    RUK_CHECK(domain::from_store(channels.put_channel_member(std::span(&*member, 1), {})));
  }
  const auto members = RUK_TRY(domain::from_store(channels.list_channel_members(organisation_id, record.id)));
  return channel_detail(services, caller, record, members);
}

SpaceResult<void> leave_space_channel(const ChannelServices& services, const domain::Caller& caller,
                                      const std::string& organisation_id, const std::string& space_id,
                                      const std::string& channel_id, const std::string& user_id) {
  if (caller.service_identity) {
    RUK_CHECK(require_channels_available(services));
    return fail(SpaceError::refused(403, "insufficient_scope", "API keys never invite, mention or reach people"));
  }
  const auto access = RUK_TRY(load_readable_channel(services, caller, organisation_id, space_id, channel_id));
  if (user_id != caller.user_id())
    return fail(SpaceError::refused(403, "people_leave", "people leave a channel themselves; nobody removes them"));
  if (access.channel.membership == store::ChannelMembership::kPlatform)
    return fail(SpaceError::refused(409, "platform_membership", "this channel's members follow its Slack or Teams channel"));
  if (is_default_channel(access.channel))
    return fail(SpaceError::invalid("channel", "default_channel", "everyone in the space belongs to its default channel"));
  if (!access.member) return fail(SpaceError::not_found("channel member"));
  const store::OutboxEvent event =
      build_channel_member_removed_event(caller.user_id(), access.channel, access.member->user_id, "ruk");
  return domain::from_store(
      services.spaces.stores.channel_store->remove_channel_member(*access.member, std::span(&event, 1)));
}

SpaceResult<void> delete_space_channel(const ChannelServices& services, const domain::Caller& caller,
                                       const std::string& organisation_id, const std::string& space_id,
                                       const std::string& channel_id) {
  const auto access = RUK_TRY(load_readable_channel(services, caller, organisation_id, space_id, channel_id));
  if (!may_manage_channel(caller, access.space.facts, access.channel))
    return fail(SpaceError::refused(403, "forbidden", "only space admins and the channel's creator delete a channel"));
  if (is_default_channel(access.channel))
    return fail(SpaceError::invalid("channel", "default_channel",
                                    "the space's default channel can't be archived, deleted or bound"));
  if (access.channel.membership == store::ChannelMembership::kInvited)
    return fail(SpaceError::invalid("channel", "channels_are_open",
                                    "an invited channel stays, archived: its threads became private conversations"));
  (void)RUK_TRY(domain::require_space_access(services.spaces, caller, organisation_id, space_id,
                                             domain::SpaceAccess::kPost));
  events::PayloadMessage<events::PayloadKind::channel_deleted> message;
  message.set_channel_id(access.channel.id);
  message.set_by(caller.user_id());
  const store::OutboxEvent event = events::build_event_envelope(
      caller.user_id(), organisation_id, space_id,
      events::Payload::of<events::PayloadKind::channel_deleted>(std::move(message)));
  return domain::from_store(services.spaces.stores.channel_store->delete_channel(access.channel, std::span(&event, 1)));
}

}  // namespace ruk::channels
