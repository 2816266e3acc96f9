#include "ruk/core/conversations/conversation_people.hpp"

#include <algorithm>
#include <set>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <spdlog/spdlog.h>

#include "ruk/core/conversations/conversation_guards.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/conversations/conversation_runs.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/domain/area_events.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/chat_mirror_store.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/presence_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/conversations.pb.h"

namespace ruk::conversations {
namespace {

namespace bj = boost::json;

// A departed member's jobs looked at: their most recent ones only.
constexpr std::uint64_t kDepartedMemberJobs = 200;
constexpr std::string_view kPlatformSource = "platform";

template <events::PayloadKind K>
store::OutboxEvent channel_member_event(const store::ChannelRecord& channel, const std::string& user_id) {
  events::PayloadMessage<K> message;
  message.set_channel_id(channel.id);
  message.set_user_id(user_id);
  message.set_source(std::string(kPlatformSource));
  return events::build_event_envelope(std::nullopt, channel.organisation_id, channel.workspace_id,
                                      events::Payload::of<K>(std::move(message)));
}

bool is_open_agent_turn(const store::JobRecord& job) {
  return (job.job_type == kAgentTurnKind || job.job_type == kWorkspaceAgentTurnKind) &&
         (job.status == store::JobStatus::kQueued || job.status == store::JobStatus::kRunning);
}

// Stops the departed member's pending agent turns in threads of the channel.
ConversationResult<void> cancel_channel_turns(const ConversationServices& services, const std::string& organisation_id,
                                              const std::string& channel_id, const std::string& user_id) {
  if (!services.jobs) return {};
  auto jobs = RUK_TRY(from_store(
      services.stores.job_store->list_jobs_by_creator(organisation_id, user_id, kDepartedMemberJobs)));
  for (const auto& job : jobs) {
    if (!is_open_agent_turn(job) || !job.resource_id) continue;
    auto conversation = RUK_TRY(
        from_store(services.stores.conversation_store->get_conversation(organisation_id, *job.resource_id)));
    if (!conversation || conversation->channel_id != channel_id) continue;
    if (auto cancelled = jobs::cancel_job(*services.jobs, job.id); !cancelled) {
      return fail(ConversationError::internal(cancelled.error().message()));
    }
  }
  return {};
}

}  // namespace

ConversationResult<bool> user_can_read_conversation(const ConversationServices& services,
                                                    const store::ConversationRecord& conversation,
                                                    const std::string& user_id) {
  if (conversation.workspace_id) {
    const std::string& org = conversation.organisation_id;
    auto user = RUK_TRY(from_store(services.stores.user_store->get_user(org, user_id)));
    if (!user || user->status == store::UserStatus::kDeactivated) return false;
    if (!RUK_TRY(services.neighbours->space_is_live(services, org, *conversation.workspace_id))) return false;
    if (!RUK_TRY(from_store(services.stores.workspace_store->get_member(org, *conversation.workspace_id, user_id)))) {
      return false;
    }
  } else if (conversation.user_id != user_id) {
    return false;
  }
  const auto access = RUK_TRY(resolve_conversation_access(services, conversation));
  return conversation_readers_include(access, user_id);
}

ConversationResult<void> sync_platform_channel_members(const ConversationServices& services,
                                                       const std::string& organisation_id,
                                                       const std::string& channel_id, const std::string& binding_id) {
  auto& channels = *services.stores.channel_store;
  auto channel = RUK_TRY(from_store(channels.get_channel(organisation_id, channel_id)));
  if (!channel) return {};
  std::set<std::string> reported;
  for (const auto& member : RUK_TRY(services.neighbours->linked_platform_members(services, organisation_id, binding_id))) {
    if (!member.user_id) continue;
    if (!RUK_TRY(from_store(
            services.stores.workspace_store->get_member(organisation_id, channel->workspace_id, *member.user_id)))) {
      continue;
    }
    if (!RUK_TRY(services.neighbours->user_can_act(services, organisation_id, *member.user_id))) continue;
    reported.insert(*member.user_id);
  }
  auto members = RUK_TRY(from_store(channels.list_channel_members(organisation_id, channel_id)));
  std::set<std::string> current;
  for (const auto& member : members) {
    current.insert(member.user_id);
    if (reported.contains(member.user_id)) continue;
    RUK_CHECK(cancel_channel_turns(services, organisation_id, channel_id, member.user_id));
    const auto event = channel_member_event<events::PayloadKind::channel_member_removed>(*channel, member.user_id);
    RUK_CHECK(from_store(channels.remove_channel_member(member, {&event, 1})));
  }
  for (const auto& user_id : reported) {
    if (current.contains(user_id)) continue;
    store::ChannelMemberRecord member;
    member.organisation_id = organisation_id;
    member.workspace_id = channel->workspace_id;
    member.channel_id = channel_id;
    member.user_id = user_id;
    member.joined_at = services.now();
    const auto event = channel_member_event<events::PayloadKind::channel_member_added>(*channel, user_id);
    RUK_CHECK(from_store(channels.put_channel_member({&member, 1}, {&event, 1})));
  }
  return {};
}

ConversationResult<WritingParticipant> require_writing_participant(const ConversationServices& services,
                                                                   const Caller& caller, const std::string& space_id,
                                                                   const std::string& conversation_id) {
  if (!RUK_TRY(release_gate_open(services))) return fail(conversation_people_not_found());
  auto conversation = RUK_TRY(require_conversation(services, caller, space_id, conversation_id));
  RUK_CHECK(services.neighbours->require_space_access(services, caller, caller.organisation_id(), space_id,
                                                      SpaceAccessKind::kPost));
  auto access = RUK_TRY(resolve_conversation_access(services, conversation));
  if (!principal_takes_part(caller, access)) return fail(not_a_participant_error());
  if (access.channel && access.channel->archived) return fail(channel_archived_error());
  return WritingParticipant{std::move(conversation), std::move(access)};
}

ConversationResult<void> refuse_platform_message_edit(const ConversationServices& services,
                                                      const store::ConversationRecord& conversation,
                                                      const std::string& message_id) {
  if (!conversation.channel_id) return {};
  auto mirrored = RUK_TRY(from_store(services.stores.chat_mirror_store->find_mirror_message(
      conversation.organisation_id, conversation.id, message_id)));
  if (mirrored && mirrored->origin == store::MirrorOrigin::kPlatform) {
    return fail(ConversationError::refusal(409, "edit_on_platform",
                                           "this message was written in " +
                                               std::string(store::to_text(mirrored->platform)) +
                                               ": edit or delete it there"));
  }
  return {};
}

ConversationResult<PeopleEntry> load_conversation_for_people(const ConversationServices& services,
                                                            const Caller& caller, const std::string& space_id,
                                                            const std::string& conversation_id) {
  RUK_CHECK(require_people_features(services, caller, true));
  auto conversation = RUK_TRY(require_conversation(services, caller, space_id, conversation_id));
  RUK_CHECK(services.neighbours->require_space_access(services, caller, caller.organisation_id(), space_id,
                                                      SpaceAccessKind::kRead));
  auto access = RUK_TRY(resolve_conversation_access(services, conversation));
  return PeopleEntry{std::move(conversation), std::move(access)};
}

ConversationResult<store::ConversationRecord> set_conversation_archived_for_caller(const ConversationServices& services,
                                                                                  const Caller& caller,
                                                                                  const std::string& space_id,
                                                                                  const std::string& conversation_id,
                                                                                  bool archive) {
  if (!RUK_TRY(release_gate_open(services))) return fail(conversation_people_not_found());
  auto conversation = RUK_TRY(require_conversation(services, caller, space_id, conversation_id));
  const auto access = RUK_TRY(resolve_conversation_access(services, conversation));
  if (archive && access.kind == ContainerKind::kChannel) {
    return fail(ConversationError::refusal(422, "validation_failed",
                                           "a channel's threads aren't archived; leave the channel instead"));
  }
  if (caller.service_identity || !has_active_participant(access.participants, caller.user_id())) {
    return fail(not_a_participant_error());
  }
  auto& people = *services.stores.people_store;
  const std::string key = participant_key(ParticipantType::kUser, caller.user_id());
  auto participant = RUK_TRY(from_store(people.get_participant(conversation.organisation_id, conversation.id, key)));
  if (!participant) {
    // The caller takes part through the default participants, never stored: store them first.
    const auto defaults = default_participants(conversation, conversation.created_at);
    auto own = std::find_if(defaults.begin(), defaults.end(), [&](const auto& p) { return participant_key(p) == key; });
    if (own == defaults.end()) return fail(not_a_participant_error());
    participant = *own;
  }
  const Instant now = services.now();
  participant->archived_at = archive ? std::optional(now) : std::nullopt;
  participant->updated_at = now;
  store::OutboxEvent event;
  if (archive) {
    events::PayloadMessage<events::PayloadKind::conversation_archived> archived;
    archived.set_conversation_id(conversation.id);
    archived.set_user_id(caller.user_id());
    event = domain::conversation_event(
        caller.user_id(), conversation,
        events::Payload::of<events::PayloadKind::conversation_archived>(std::move(archived)));
  } else {
    events::PayloadMessage<events::PayloadKind::conversation_unarchived> unarchived;
    unarchived.set_conversation_id(conversation.id);
    unarchived.set_user_id(caller.user_id());
    event = domain::conversation_event(
        caller.user_id(), conversation,
        events::Payload::of<events::PayloadKind::conversation_unarchived>(std::move(unarchived)));
  }
  RUK_CHECK(from_store(people.put_participants({&*participant, 1}, {&event, 1})));
  if (archive) {
    RUK_CHECK(services.neighbours->mark_conversation_notifications_read(services, conversation.organisation_id,
                                                                         caller.user_id(), conversation.id));
  }
  return conversation;
}

ConversationResult<Profile> load_profile_card(const ConversationServices& services, const std::string& organisation_id,
                                              const Caller& caller, const std::string& user_id) {
  RUK_CHECK(require_people_features(services, caller, true));
  if (caller.organisation_id() != organisation_id) return fail(ConversationError::not_found("organisation"));
  Profile profile;
  profile.user_id = user_id;
  const bool own = user_id == caller.user_id();
  if (own) {
    if (!caller.user.display_name.empty()) profile.display_name = caller.user.display_name;
    profile.presence_hidden =
        RUK_TRY(from_store(services.stores.presence_store->is_presence_hidden(organisation_id, user_id)));
  } else {
    auto& spaces = *services.stores.workspace_store;
    auto mine = RUK_TRY(from_store(spaces.list_user_memberships(organisation_id, caller.user_id())));
    auto person = RUK_TRY(from_store(services.stores.user_store->get_user(organisation_id, user_id)));
    if (!person) return fail(ConversationError::not_found("user"));
    if (!person->display_name.empty()) profile.display_name = person->display_name;
    auto theirs = RUK_TRY(from_store(spaces.list_user_memberships(organisation_id, user_id)));
    for (const auto& membership : theirs) {
      const bool shared = std::any_of(mine.begin(), mine.end(),
                                      [&](const auto& m) { return m.workspace_id == membership.workspace_id; });
      if (!shared) continue;
      auto space = RUK_TRY(from_store(spaces.get_workspace(organisation_id, membership.workspace_id)));
      if (!space || !RUK_TRY(services.neighbours->space_is_live(services, organisation_id, space->id))) continue;
      profile.shared_workspaces.push_back(SharedSpace{space->id, space->name});
    }
    if (profile.shared_workspaces.empty()) return fail(ConversationError::not_found("user"));
  }
  if (auto record = RUK_TRY(from_store(services.stores.people_store->get_user_profile(organisation_id, user_id)))) {
    profile.title = record->title;
    profile.about = record->about;
    profile.status = record->status;
    profile.do_not_disturb_until = record->do_not_disturb_until;
  }
  profile.locked_fields = RUK_TRY(services.neighbours->locked_profile_fields(services, organisation_id, user_id));
  return profile;
}

bj::value profile_to_value(const Profile& profile) {
  bj::object o;
  o["user_id"] = profile.user_id;
  if (profile.display_name) o["display_name"] = *profile.display_name;
  if (!profile.shared_workspaces.empty()) {
    bj::array spaces;
    for (const auto& s : profile.shared_workspaces) spaces.push_back(bj::object{{"id", s.id}, {"name", s.name}});
    o["shared_spaces"] = spaces;
    o["shared_workspaces"] = std::move(spaces);
  }
  if (profile.title) o["title"] = *profile.title;
  if (profile.about) o["about"] = *profile.about;
  if (profile.status) {
    bj::object status;
    if (profile.status->emoji) status["emoji"] = *profile.status->emoji;
    if (profile.status->text) status["text"] = *profile.status->text;
    if (profile.status->until) status["until"] = format_rfc3339(*profile.status->until);
    o["status"] = std::move(status);
  }
  if (profile.do_not_disturb_until) o["do_not_disturb_until"] = format_rfc3339(*profile.do_not_disturb_until);
  if (!profile.locked_fields.empty()) {
    bj::array fields;
    for (const auto& f : profile.locked_fields) fields.emplace_back(bj::string(f));
    o["locked_fields"] = std::move(fields);
  }
  if (profile.presence_hidden) o["presence_hidden"] = *profile.presence_hidden;
  return o;
}

}  // namespace ruk::conversations
