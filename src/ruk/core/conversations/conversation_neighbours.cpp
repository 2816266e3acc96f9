#include "ruk/core/conversations/conversation_neighbours.hpp"

#include "ruk/base/unicode_text.hpp"

#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/conversation_views.hpp"
#include "ruk/core/conversations/mention_links.hpp"
#include "ruk/core/conversations/queue_advance.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/chat_mirror_store.hpp"
#include "ruk/core/store/package_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/domain/space_access.hpp"
#include "ruk/core/domain/space_services.hpp"

namespace ruk::conversations {

ConversationResult<void> ConversationNeighbours::require_space_access(const ConversationServices& services,
                                                                      const Caller& caller,
                                                                      const std::string& organisation_id,
                                                                      const std::string& space_id,
                                                                      SpaceAccessKind kind) {
  if (!services.spaces) return fail(ConversationError::internal("no space services"));
  domain::Caller space_caller{caller.user, caller.service_identity, {}};
  const auto access = kind == SpaceAccessKind::kPost ? domain::SpaceAccess::kPost : domain::SpaceAccess::kReadContent;
  auto admitted = domain::require_space_access(*services.spaces, space_caller, organisation_id, space_id, access);
  if (!admitted) return fail(conversation_error_of(admitted.error()));
  return {};
}

ConversationResult<bool> ConversationNeighbours::space_is_live(const ConversationServices& services,
                                                               const std::string& organisation_id,
                                                               const std::string& space_id) {
  if (!services.spaces) return fail(ConversationError::internal("no space services"));
  auto live = domain::get_live_space(*services.spaces, organisation_id, space_id);
  if (!live) return fail(conversation_error_of(live.error()));
  return live->has_value();
}

ConversationResult<ChannelAccess> ConversationNeighbours::load_channel_access(const ConversationServices& services,
                                                                             const std::string& organisation_id,
                                                                             const std::string& channel_id) {
  auto channel = RUK_TRY(from_store(services.stores.channel_store->get_channel(organisation_id, channel_id)));
  if (!channel) return ChannelAccess::gone(channel_id);
  ChannelAccess access;
  access.channel_id = channel_id;
  access.default_agent = channel->default_agent;
  access.binding_id = channel->binding_id;
  access.archived = channel->archived_at.has_value();
  access.membership = channel->membership;
  if (!channel->platform_deleted_at) {
    auto members = RUK_TRY(from_store(services.stores.channel_store->list_channel_members(organisation_id, channel_id)));
    for (const auto& m : members) access.members.insert(m.user_id);
  }
  return access;
}

ConversationResult<void> ConversationNeighbours::confirm_platform_channel_member(const ConversationServices&,
                                                                                 const std::string&,
                                                                                 const std::string&,
                                                                                 const std::string&) {
  return {};
}

ConversationResult<std::map<std::string, std::string>> ConversationNeighbours::resolve_mention_names(
    const ConversationServices&, const store::ConversationRecord&, std::string_view) {
  return std::map<std::string, std::string>{};
}

std::string ConversationNeighbours::message_preview_text(std::string_view text, std::span<const FileRef>,
                                                         const std::map<std::string, std::string>& names,
                                                         std::size_t max_chars) {
  const std::string linked = rewrite_mention_links(text, [&](std::string_view label, std::string_view key) {
    auto name = names.find(std::string(key));
    return std::optional<std::string>("@" + (name != names.end() ? name->second : std::string(label)));
  });
  std::string line;
  bool space = false;
  for (char c : linked) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      space = !line.empty();
      continue;
    }
    if (space) line.push_back(' ');
    space = false;
    line.push_back(c);
  }
  if (count_code_points(line) <= max_chars) return line;
  if (max_chars == 0) return {};
  return first_code_points(line, max_chars - 1) + "\u2026";
}

ConversationResult<ConversationView> ConversationNeighbours::conversation_view_for_caller(
    const ConversationServices&, const Caller&, const store::ConversationRecord& conversation,
    const ConversationAccess& access) {
  ConversationView view = conversation_view(conversation);
  view.kind = conversation_kind(access.kind, access.participants);
  view.status = conversation.status;
  view.assignee = conversation.assignee;
  view.created_by = conversation.created_by;
  view.last_message_at = conversation.last_message_at;
  if (conversation.reply_stats) {
    view.reply_count = conversation.reply_stats->count;
    view.last_reply_at = conversation.reply_stats->last_at;
    view.last_reply_by = conversation.reply_stats->last_by;
  }
  return view;
}

std::optional<std::uint64_t> ConversationNeighbours::stream_position() { return std::nullopt; }

ConversationResult<void> ConversationNeighbours::advance_conversation_queue(
    const ConversationServices& services, const store::ConversationRecord& conversation) {
  RUK_CHECK(advance_queue(services, conversation.organisation_id, conversation.id));
  return {};
}

ConversationResult<void> ConversationNeighbours::mark_conversation_notifications_read(const ConversationServices&,
                                                                                      const std::string&,
                                                                                      const std::string&,
                                                                                      const std::string&) {
  return {};
}

ConversationResult<std::optional<ConversationMirror>> ConversationNeighbours::thread_mirror(
    const ConversationServices&, const store::ConversationRecord&) {
  return std::optional<ConversationMirror>{};
}

ConversationResult<std::vector<std::string>> ConversationNeighbours::locked_profile_fields(const ConversationServices&,
                                                                                           const std::string&,
                                                                                           const std::string&) {
  return std::vector<std::string>{};
}

ConversationResult<std::vector<LinkedPlatformMember>> ConversationNeighbours::linked_platform_members(
    const ConversationServices& services, const std::string& organisation_id, const std::string& binding_id) {
  auto members =
      RUK_TRY(from_store(services.stores.chat_mirror_store->list_platform_members(organisation_id, binding_id)));
  std::vector<LinkedPlatformMember> out;
  for (const auto& m : members) {
    if (m.removed_at) continue;
    out.push_back(LinkedPlatformMember{m.platform_user_id, m.user_id});
  }
  return out;
}

ConversationResult<TurnAgentChoice> ConversationNeighbours::agents_for_turn(const ConversationServices&,
                                                                          store::ConversationRecord&,
                                                                          const std::optional<std::string>& agent_id) {
  return TurnAgentChoice{agent_id, false};
}

ConversationResult<void> ConversationNeighbours::deliver_queued_message(const ConversationServices&,
                                                                        const store::ConversationRecord&,
                                                                        const store::QueuedMessageRecord&,
                                                                        const std::string&) {
  return fail(ConversationError::refusal(503, "agent_unavailable",
                                         "the assistant is unavailable right now, try again shortly"));
}

ConversationResult<std::vector<std::string>> ConversationNeighbours::enabled_space_agent_ids(
    const ConversationServices& services, const std::string& organisation_id, const std::string& space_id) {
  std::vector<std::string> ids;
  if (!services.stores.package_store) return ids;
  for (auto& agent :
       RUK_TRY(from_store(services.stores.package_store->list_space_agents(organisation_id, space_id)))) {
    ids.push_back(std::move(agent.agent_id));
  }
  return ids;
}

ConversationResult<bool> ConversationNeighbours::user_can_act(const ConversationServices& services,
                                                              const std::string& organisation_id,
                                                              const std::string& user_id) {
  auto user = RUK_TRY(from_store(services.stores.user_store->get_user(organisation_id, user_id)));
  return user && user->status != store::UserStatus::kDeactivated;
}

}  // namespace ruk::conversations
