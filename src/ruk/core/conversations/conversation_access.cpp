#include "ruk/core/conversations/conversation_access.hpp"

#include "ruk/core/conversations/author_defaults.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::conversations {

ChannelAccess ChannelAccess::gone(std::string channel_id) {
  ChannelAccess access;
  access.channel_id = std::move(channel_id);
  access.archived = true;
  access.membership = store::ChannelMembership::kInvited;
  return access;
}

ConversationAccess build_conversation_access(const store::ConversationRecord& conversation,
                                             std::vector<ParticipantRecord> stored) {
  ConversationAccess access;
  access.participants_stored = !stored.empty();
  access.participants =
      stored.empty() ? default_participants(conversation, conversation.created_at) : std::move(stored);
  access.creator = acting_participant(conversation);
  access.kind = parse_container_kind(conversation.visibility);
  return access;
}

ConversationResult<ConversationAccess> resolve_conversation_access_cached(const ConversationServices& services,
                                                                          const store::ConversationRecord& conversation,
                                                                          ChannelCache& cache) {
  auto stored = RUK_TRY(from_store(
      services.stores.people_store->list_participants(conversation.organisation_id, conversation.id)));
  ConversationAccess access = build_conversation_access(conversation, std::move(stored));
  if (access.kind == ContainerKind::kChannel && conversation.channel_id) {
    const std::string& channel_id = *conversation.channel_id;
    auto cached = cache.find(channel_id);
    if (cached == cache.end()) {
      auto loaded = RUK_TRY(services.neighbours->load_channel_access(services, conversation.organisation_id, channel_id));
      cached = cache.emplace(channel_id, std::move(loaded)).first;
    }
    access.channel = cached->second;
  }
  return access;
}

ConversationResult<ConversationAccess> resolve_conversation_access(const ConversationServices& services,
                                                                   const store::ConversationRecord& conversation) {
  ChannelCache cache;
  return resolve_conversation_access_cached(services, conversation, cache);
}

bool conversation_readers_include(const ConversationAccess& access, std::string_view user_id) {
  if (access.kind == ContainerKind::kOpen) return true;
  if (access.kind == ContainerKind::kChannel && access.channel) {
    if (!access.channel->restricted()) return true;
    return access.channel->members.contains(std::string(user_id));
  }
  return has_active_participant(access.participants, user_id);
}

bool conversation_visible_to(const Caller& caller, const ConversationAccess& access) {
  if (!caller.service_identity) return conversation_readers_include(access, caller.user_id());
  if (access.creator.id == caller.user_id()) return true;
  if (access.kind == ContainerKind::kOpen) return true;
  return access.kind == ContainerKind::kChannel && access.channel && !access.channel->restricted();
}

bool principal_takes_part(const Caller& caller, const ConversationAccess& access) {
  if (caller.service_identity) return access.creator.id == caller.user_id();
  return has_active_participant(access.participants, caller.user_id());
}

bool may_self_join(const Caller& caller, const ConversationAccess& access) {
  if (caller.service_identity) return false;
  if (access.kind == ContainerKind::kPrivate) return false;
  if (access.kind == ContainerKind::kChannel && !access.channel) return false;
  if (!conversation_readers_include(access, caller.user_id())) return false;
  if (has_active_participant(access.participants, caller.user_id())) return false;
  if (access.kind == ContainerKind::kChannel) {
    const ChannelAccess& channel = *access.channel;
    if (channel.archived) return false;
    return channel.default_channel || channel.members.contains(caller.user_id());
  }
  return true;
}

ConversationResult<bool> release_gate_open(const ConversationServices& services) {
  if (!services.release_gate) return false;
  return from_store(services.release_gate->release_gate_open());
}

ConversationResult<void> require_people_features(const ConversationServices& services, const Caller& caller,
                                                 bool reaches_people) {
  if (!RUK_TRY(release_gate_open(services))) return fail(conversation_people_not_found());
  if (reaches_people && caller.service_identity) return fail(people_out_of_reach_error());
  return {};
}

ConversationResult<std::optional<ConversationAccess>> authorize_conversation_read(
    const ConversationServices& services, const store::ConversationRecord& conversation, const Caller& caller) {
  if (!RUK_TRY(release_gate_open(services))) return std::optional<ConversationAccess>{};
  auto access = RUK_TRY(resolve_conversation_access(services, conversation));
  if (!conversation_visible_to(caller, access)) return fail(conversation_not_found());
  RUK_CHECK(confirm_platform_channel_reader(services, conversation, caller, access));
  return std::optional<ConversationAccess>(std::move(access));
}

ConversationResult<void> confirm_platform_channel_reader(const ConversationServices& services,
                                                         const store::ConversationRecord& conversation,
                                                         const Caller& caller, const ConversationAccess& access) {
  if (caller.service_identity || !access.channel || !access.channel->binding_id) return {};
  return services.neighbours->confirm_platform_channel_member(services, conversation.organisation_id,
                                                              *access.channel->binding_id, caller.user_id());
}

}  // namespace ruk::conversations
