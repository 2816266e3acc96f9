#include "ruk/core/conversations/message_post.hpp"

#include <algorithm>

#include "ruk/base/ids.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/conversations/author_defaults.hpp"
#include "ruk/core/conversations/chat_message.hpp"
#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_guards.hpp"
#include "ruk/core/conversations/conversation_membership.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/conversations/mention_links.hpp"
#include "ruk/core/conversations/message_audience.hpp"
#include "ruk/core/conversations/reply_stats.hpp"
#include "ruk/core/conversations/space_participant_rules.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/conversations/message_append.hpp"
#include "ruk/core/conversations/participant_records.hpp"

namespace ruk::conversations {
namespace {

bool contains(std::span<const std::string> list, std::string_view value) {
  return std::ranges::find(list, value) != list.end();
}

bool is_agent_key(std::string_view key) {
  const auto parsed = parse_participant_key(key);
  return parsed && parsed->first == ParticipantType::kAgent;
}

std::vector<std::string> active_keys(const ConversationAccess& access) {
  std::vector<std::string> keys;
  for (const auto& p : access.participants) {
    if (p.state == store::ParticipantState::kActive) keys.push_back(participant_key(p));
  }
  return keys;
}

ConversationResult<ConversationAccess> reread_access(const ConversationServices& services,
                                                     const store::ConversationRecord& conversation) {
  ChannelCache cache;
  return resolve_conversation_access_cached(services, conversation, cache);
}

ConversationError refusal_to_post(const Caller& caller, const ConversationAccess& access) {
  const bool outside_its_channel = !caller.service_identity && access.kind == ContainerKind::kChannel &&
                                   access.channel && conversation_readers_include(access, caller.user_id()) &&
                                   !access.channel->archived && !access.channel->default_channel &&
                                   !access.channel->members.contains(caller.user_id());
  if (outside_its_channel) {
    return ConversationError::refusal(403, "not_a_channel_member", "join the channel to post in it");
  }
  return not_a_participant_error();
}

// The first private message asking for another agent hands the chat from the built-in agent to it.
ConversationResult<void> swap_in_turn_agent(const ConversationServices& services, const Caller& caller,
                                            const store::ConversationRecord& conversation,
                                            const ConversationAccess& access, const std::string& space_id,
                                            const std::string& agent_id) {
  const std::string agent_key = participant_key(ParticipantType::kAgent, agent_id);
  RUK_CHECK(check_participants_in_space(services, conversation.organisation_id, space_id, std::span(&agent_key, 1)));
  auto& people = *services.stores.people_store;
  if (!access.participants_stored) RUK_CHECK(from_store(people.add_missing_participants(access.participants)));
  const Instant now = services.now();
  const ParticipantRecord record =
      new_participant_record(conversation, ParticipantType::kAgent, agent_id, std::nullopt, now);
  const store::OutboxEvent added[] = {participant_added_event(conversation, agent_key, caller.user_id())};
  RUK_CHECK(from_store(people.put_participants(std::span(&record, 1), added)));
  const std::string builtin_key = participant_key(ParticipantType::kAgent, kBuiltInAgentId);
  const store::OutboxEvent removed[] = {participant_removed_event(conversation, builtin_key, caller.user_id())};
  RUK_CHECK(from_store(people.update_participant_if_present(conversation.organisation_id, conversation.id,
                                                            builtin_key, store::ParticipantState::kRemoved, now,
                                                            removed)));
  return {};
}

// The agent whose message is quoted; a quote that names nothing readable addresses nobody.
ConversationResult<std::optional<std::string>> quoted_agent_key(const ConversationServices& services,
                                                                const store::ConversationRecord& conversation,
                                                                std::string_view quote_message_id,
                                                                std::span<const std::string> participant_keys) {
  const std::string wanted(trim_unicode_whitespace(quote_message_id));
  const auto rows = RUK_TRY(
      from_store(services.stores.conversation_store->list_messages(conversation.organisation_id, conversation.id)));
  const auto row = std::ranges::find(rows, wanted, &store::StoredMessage::id);
  if (row == rows.end()) return std::optional<std::string>{};
  const auto message = parse_stored_chat_message(row->chat_json, conversation);
  if (!message || message->role == ChatRole::kSystem || message->is_deleted() || !message->author ||
      message->author->type != ActorKind::kAgent) {
    return std::optional<std::string>{};
  }
  std::string key = participant_key(ParticipantType::kAgent, message->author->id);
  if (!contains(participant_keys, key)) return std::optional<std::string>{};
  return std::optional<std::string>(std::move(key));
}

}  // namespace

ConversationResult<PreparedPost> prepare_message_post(const ConversationServices& services, const Caller& caller,
                                                      const PostRequest& request) {
  auto conversation = RUK_TRY(require_conversation(services, caller, request.space_id, request.conversation_id));
  RUK_CHECK(services.neighbours->require_space_access(services, caller, conversation.organisation_id,
                                                      request.space_id, SpaceAccessKind::kPost));
  auto access = RUK_TRY(reread_access(services, conversation));
  const bool joins_by_posting = may_self_join(caller, access);
  if (!joins_by_posting && !principal_takes_part(caller, access)) return fail(refusal_to_post(caller, access));
  if (access.kind == ContainerKind::kChannel && access.channel && access.channel->archived) {
    return fail(channel_archived_error());
  }

  PreparedPost out;
  const bool had_agent = conversation.agent_id.has_value();
  const auto choice = RUK_TRY(services.neighbours->agents_for_turn(services, conversation, request.agent_id));
  out.turn_agent = choice.turn_agent;
  out.agent_gone = choice.agent_gone;
  if (had_agent && !conversation.agent_id) access = RUK_TRY(reread_access(services, conversation));

  const std::string caller_key = participant_key(ParticipantType::kUser, caller.user_id());
  if (out.turn_agent && *out.turn_agent != kBuiltInAgentId && conversation.message_count < 1 &&
      !conversation.agent_id) {
    auto keys = active_keys(access);
    std::ranges::sort(keys);
    if (keys == std::vector<std::string>{std::string("agent:ruk"), caller_key}) {
      RUK_CHECK(swap_in_turn_agent(services, caller, conversation, access, request.space_id, *out.turn_agent));
      access = RUK_TRY(reread_access(services, conversation));
    }
  }

  std::vector<std::string> participant_keys = active_keys(access);
  if (joins_by_posting) participant_keys.push_back(caller_key);
  out.mentions = mentioned_participants(request.text);
  const bool mentions_agent = std::ranges::any_of(out.mentions, is_agent_key);
  std::optional<std::string> quoted_agent;
  if (!mentions_agent && request.quote_message_id) {
    quoted_agent = RUK_TRY(quoted_agent_key(services, conversation, *request.quote_message_id, participant_keys));
  }

  std::vector<std::string> addressed;
  for (const auto& mention : out.mentions) {
    if (const auto parsed = parse_participant_key(mention); parsed && parsed->first == ParticipantType::kAgent &&
                                                            parsed->second != kBuiltInAgentId &&
                                                            contains(participant_keys, mention)) {
      addressed.push_back(mention);
    }
  }
  if (quoted_agent && *quoted_agent != participant_key(ParticipantType::kAgent, kBuiltInAgentId)) {
    addressed.push_back(*quoted_agent);
  }
  if (!addressed.empty()) {
    const auto enabled =
        RUK_TRY(services.neighbours->enabled_space_agent_ids(services, conversation.organisation_id, request.space_id));
    for (const auto& key : addressed) {
      if (!contains(enabled, parse_participant_key(key)->second)) out.disabled_agents.push_back(key);
    }
  }

  const auto names_person = [](const std::string& key) {
    const auto parsed = parse_participant_key(key);
    return parsed && parsed->first == ParticipantType::kUser;
  };
  if (caller.service_identity && std::ranges::any_of(out.mentions, names_person)) {
    return fail(people_out_of_reach_error());
  }
  std::vector<std::string> to_check;
  for (const auto& mention : out.mentions) {
    if (!contains(out.disabled_agents, mention)) to_check.push_back(mention);
  }
  RUK_CHECK(check_participants_in_space(services, conversation.organisation_id, request.space_id, to_check));

  std::optional<std::string> channel_agent;
  if (access.kind == ContainerKind::kChannel && conversation.message_count < 1 &&
      access.creator.type == ActorKind::kUser) {
    const auto first_own_agent = std::ranges::find_if(access.participants, [](const ParticipantRecord& p) {
      return p.state == store::ParticipantState::kActive && p.participant_type == ParticipantType::kAgent &&
             !p.added_by;
    });
    if (first_own_agent != access.participants.end()) {
      channel_agent = first_own_agent->id;
    } else if (access.channel && access.channel->default_agent) {
      const std::string default_key = participant_key(ParticipantType::kAgent, *access.channel->default_agent);
      if (check_participants_in_space(services, conversation.organisation_id, request.space_id,
                                      std::span(&default_key, 1))) {
        std::vector<std::string> rewritten;
        for (const auto& mention : out.mentions) {
          const std::string& key = mention == "agent:ruk" ? default_key : mention;
          if (!contains(rewritten, key)) rewritten.push_back(key);
        }
        out.mentions = std::move(rewritten);
      }
    }
  }

  std::vector<std::string> to_add;
  if (channel_agent) to_add.push_back(participant_key(ParticipantType::kAgent, *channel_agent));
  for (const auto& mention : out.mentions) {
    if (is_agent_key(mention)) to_add.push_back(mention);
  }
  std::erase_if(to_add, [&](const std::string& key) {
    return contains(participant_keys, key) || contains(out.disabled_agents, key);
  });
  std::ranges::sort(to_add);
  to_add.erase(std::unique(to_add.begin(), to_add.end()), to_add.end());
  participant_keys.insert(participant_keys.end(), to_add.begin(), to_add.end());

  AudienceInput audience_input{
      .channel_agent = channel_agent,
      .quoted_agent = quoted_agent,
      .participant_keys = participant_keys,
      .mentions = out.mentions,
      .reach = channel_reach(access),
      .creator = access.creator,
      .actor = caller.actor(),
      .visibility = access.kind,
  };
  auto audience = message_audience(audience_input);
  if (!audience.invite.empty()) return fail(invite_required_error(audience.invite));

  if (joins_by_posting) {
    RUK_CHECK(join_by_posting(services, caller, conversation));
    access = RUK_TRY(reread_access(services, conversation));
  }
  if (!to_add.empty()) {
    const Instant now = services.now();
    std::vector<ParticipantRecord> records;
    std::vector<store::OutboxEvent> events;
    for (const auto& key : to_add) {
      auto parsed = parse_participant_key(key);
      if (!parsed || parsed->first != ParticipantType::kAgent) continue;
      const auto stored = std::ranges::find_if(access.participants,
                                               [&](const ParticipantRecord& p) { return participant_key(p) == key; });
      if (stored != access.participants.end()) {
        ParticipantRecord again = *stored;
        again.state = store::ParticipantState::kActive;
        again.updated_at = now;
        records.push_back(std::move(again));
      } else {
        records.push_back(new_participant_record(conversation, ParticipantType::kAgent, std::move(parsed->second),
                                                 caller.user_id(), now));
      }
      events.push_back(participant_added_event(conversation, key, caller.user_id()));
    }
    auto& people = *services.stores.people_store;
    if (!access.participants_stored) RUK_CHECK(from_store(people.add_missing_participants(access.participants)));
    RUK_CHECK(from_store(people.put_participants(records, events)));
  }

  for (auto& agent : audience.agents) {
    if (!contains(out.disabled_agents, participant_key(ParticipantType::kAgent, agent))) {
      out.agents.push_back(std::move(agent));
    }
  }
  out.notify = std::move(audience.notify);
  return out;
}

ConversationResult<void> post_agent_disabled_notice(const ConversationServices& services,
                                                    store::ConversationRecord& conversation,
                                                    std::span<const std::string> keys) {
  if (keys.empty()) return {};
  SystemNotice notice;
  notice.kind = SystemNoticeKind::kAgentDisabled;
  notice.participants = normalise_notice_keys(keys);
  ChatMessage message;
  message.id = new_uuid_v7_string();
  message.role = ChatRole::kSystem;
  message.created_at = services.now();
  message.author = new_actor_ref(ActorKind::kSystem, kSystemActorId);
  message.notice = std::move(notice);
  return append_conversation_message(services, conversation, message, {});
}

bool is_rule_line(std::string_view line) {
  line = trim_unicode_whitespace(line);
  if (line.empty()) return false;
  const char mark = line.front();
  if (mark != '*' && mark != '-' && mark != '=' && mark != '_') return false;
  std::size_t marks = 0;
  while (!line.empty()) {
    const std::size_t next = line.find(mark);
    // What lies between two marks may only be white space.
    if (!trim_unicode_whitespace(line.substr(0, next)).empty()) return false;
    if (next == std::string_view::npos) break;
    ++marks;
    line.remove_prefix(next + 1);
  }
  return marks >= 3;
}

}  // namespace ruk::conversations
