#include "ruk/core/store/memory/memory_people_store.hpp"

#include <algorithm>
#include <tuple>

#include "ruk/core/store/memory/paging.hpp"
#include "ruk/core/store/memory/state/conversation_state.hpp"
#include "ruk/core/store/memory/state/people_state.hpp"

namespace ruk::store::memory {

namespace {

template <class Map>
auto find_copy(const Map& map, const typename Map::key_type& key) -> std::optional<typename Map::mapped_type> {
  auto found = map.find(key);
  if (found == map.end()) return std::nullopt;
  return found->second;
}

// Whether a stored time moves forward to `at`: strictly later, by at least the interval.
bool moves_forward(Instant stored, Instant at, std::chrono::nanoseconds minimum_interval) {
  return at > stored && at.since(stored) >= minimum_interval;
}

std::string mention_id(const MentionEntry& m) { return m.conversation_id + "/" + m.message_id; }

bool same_reaction(const ReactionRecord& a, const ReactionRecord& b) {
  return a.message_id == b.message_id && a.participant_key == b.participant_key && a.emoji == b.emoji;
}

// Removes the member entries of a conversation, of one user or of everyone.
void erase_member_entries(PeopleState& people, const std::string& organisation_id, const std::string& conversation_id,
                          const std::string* user_id) {
  auto& entries = people.member_entries;
  for (auto it = entries.lower_bound(std::tuple(organisation_id, std::string(), std::string(), std::string()));
       it != entries.end() && std::get<0>(it->first) == organisation_id;) {
    const bool match = std::get<3>(it->first) == conversation_id && (!user_id || std::get<2>(it->first) == *user_id);
    it = match ? entries.erase(it) : std::next(it);
  }
}

}  // namespace

MemoryPeopleStore::MemoryPeopleStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<PeopleState>()), conversations_(store->area<ConversationState>()) {}

StoreResult<std::vector<ParticipantRecord>> MemoryPeopleStore::list_participants(const std::string& organisation_id,
                                                                                 const std::string& conversation_id) {
  return state_.locked([&](PeopleState& s) {
    std::vector<ParticipantRecord> out;
    auto found = s.participants.find(OrgPair{organisation_id, conversation_id});
    if (found == s.participants.end()) return out;
    for (const auto& [key, record] : found->second) out.push_back(record);
    return out;
  });
}

StoreResult<std::optional<ParticipantRecord>> MemoryPeopleStore::get_participant(const std::string& organisation_id,
                                                                                 const std::string& conversation_id,
                                                                                 const std::string& participant_key) {
  return state_.locked([&](PeopleState& s) -> std::optional<ParticipantRecord> {
    auto found = s.participants.find(OrgPair{organisation_id, conversation_id});
    if (found == s.participants.end()) return std::nullopt;
    return find_copy(found->second, participant_key);
  });
}

StoreResult<void> MemoryPeopleStore::put_participants(std::span<const ParticipantRecord> records,
                                                     std::span<const OutboxEvent> events) {
  state_.locked([&](PeopleState& s, LockedStore& lock) {
    for (const auto& record : records)
      s.participants[OrgPair{record.organisation_id, record.conversation_id}].insert_or_assign(
          participant_key(record), record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<std::string>> MemoryPeopleStore::add_missing_participants(
    std::span<const ParticipantRecord> records) {
  return state_.locked([&](PeopleState& s) {
    std::vector<std::string> added;
    for (const auto& record : records) {
      auto key = participant_key(record);
      auto& inner = s.participants[OrgPair{record.organisation_id, record.conversation_id}];
      if (inner.try_emplace(key, record).second) added.push_back(std::move(key));
    }
    return added;
  });
}

StoreResult<bool> MemoryPeopleStore::update_participant_if_present(const std::string& organisation_id,
                                                                   const std::string& conversation_id,
                                                                   const std::string& participant_key,
                                                                   ParticipantState state, Instant updated_at,
                                                                   std::span<const OutboxEvent> events) {
  return state_.locked([&](PeopleState& s, LockedStore& lock) {
    auto conversation = s.participants.find(OrgPair{organisation_id, conversation_id});
    if (conversation == s.participants.end()) return false;
    auto found = conversation->second.find(participant_key);
    if (found == conversation->second.end()) return false;
    found->second.state = state;
    found->second.updated_at = updated_at;
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<std::vector<UserParticipation>> MemoryPeopleStore::list_user_participations(const std::string& organisation_id,
                                                                                    const std::string& user_id) {
  const std::string key = "user:" + user_id;
  return state_.locked([&](PeopleState& s) {
    std::vector<UserParticipation> out;
    auto& participants = s.participants;
    for (auto it = participants.lower_bound(OrgPair{organisation_id, ""});
         it != participants.end() && it->first.first == organisation_id; ++it)
      if (auto found = it->second.find(key); found != it->second.end())
        out.push_back(UserParticipation{found->second.workspace_id, found->second.conversation_id, found->second.state});
    std::sort(out.begin(), out.end(), [](const UserParticipation& a, const UserParticipation& b) {
      return std::tie(a.workspace_id, a.conversation_id) < std::tie(b.workspace_id, b.conversation_id);
    });
    return out;
  });
}

StoreResult<void> MemoryPeopleStore::put_member_entry(const ConversationMemberEntry& entry) {
  state_.locked([&](PeopleState& s) {
    s.member_entries.insert_or_assign(
        std::tuple(entry.organisation_id, entry.workspace_id, entry.user_id, entry.conversation_id), entry);
  });
  return {};
}

StoreResult<std::optional<ConversationMemberEntry>> MemoryPeopleStore::get_member_entry(
    const std::string& organisation_id, const std::string& workspace_id, const std::string& user_id,
    const std::string& conversation_id) {
  return state_.locked([&](PeopleState& s) {
    return find_copy(s.member_entries, std::tuple(organisation_id, workspace_id, user_id, conversation_id));
  });
}

StoreResult<Page<ConversationMemberEntry>> MemoryPeopleStore::list_member_entries(const std::string& organisation_id,
                                                                                  const std::string& workspace_id,
                                                                                  const std::string& user_id,
                                                                                  const PageRequest& page) {
  return state_.locked([&](PeopleState& s) {
    std::vector<ConversationMemberEntry> entries;
    const auto& all = s.member_entries;
    for (auto it = all.lower_bound(std::tuple(organisation_id, workspace_id, user_id, std::string()));
         it != all.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == workspace_id &&
         std::get<2>(it->first) == user_id;
         ++it)
      entries.push_back(it->second);
    return activity_page(
        std::move(entries), page, [](const ConversationMemberEntry& e) { return e.last_message_at; },
        [](const ConversationMemberEntry& e) -> const std::string& { return e.conversation_id; });
  });
}

StoreResult<TouchCounts> MemoryPeopleStore::touch_workspace_conversation(const ConversationTouch& touch) {
  return state_.locked([&](PeopleState& s) {
    TouchCounts counts;
    for (const auto& user_id : touch.user_ids) {
      auto entry = s.member_entries.find(
          std::tuple(touch.organisation_id, touch.workspace_id, user_id, touch.conversation_id));
      if (entry != s.member_entries.end() &&
          moves_forward(entry->second.last_message_at, touch.at, touch.min_interval)) {
        entry->second.last_message_at = touch.at;
        ++counts.touched;
      } else {
        ++counts.skipped;
      }
    }
    if (touch.update_workspace_index) {
      auto [indexed, inserted] = s.workspace_conversations.try_emplace(
          OrgPair{touch.organisation_id, touch.conversation_id}, IndexedConversation{touch.workspace_id, touch.at});
      if (inserted) {
        ++counts.touched;
      } else if (moves_forward(indexed->second.last_message_at, touch.at, touch.min_interval)) {
        indexed->second.last_message_at = touch.at;
        ++counts.touched;
      } else {
        ++counts.skipped;
      }
    }
    return counts;
  });
}

StoreResult<void> MemoryPeopleStore::put_workspace_conversation(const std::string& organisation_id,
                                                                const std::string& workspace_id,
                                                                const std::string& conversation_id,
                                                                Instant last_message_at) {
  state_.locked([&](PeopleState& s) {
    s.workspace_conversations.insert_or_assign(OrgPair{organisation_id, conversation_id},
                                                      IndexedConversation{workspace_id, last_message_at});
  });
  return {};
}

StoreResult<Page<ConversationActivity>> MemoryPeopleStore::list_workspace_conversations(
    const std::string& organisation_id, const std::string& workspace_id, const PageRequest& page) {
  return state_.locked([&](PeopleState& s) {
    std::vector<ConversationActivity> items;
    const auto& index = s.workspace_conversations;
    for (auto it = index.lower_bound(OrgPair{organisation_id, ""}); it != index.end() && it->first.first == organisation_id;
         ++it)
      if (it->second.workspace_id == workspace_id)
        items.push_back(ConversationActivity{it->first.second, it->second.last_message_at});
    return activity_page(
        std::move(items), page, [](const ConversationActivity& a) { return a.last_message_at; },
        [](const ConversationActivity& a) -> const std::string& { return a.conversation_id; });
  });
}

StoreResult<void> MemoryPeopleStore::record_authored_message(const MessageIndexEntry& message) {
  state_.locked([&](PeopleState& s) {
    auto mark = [&](const std::string& user_id, bool AuthoredMessage::*flag) {
      auto& entries = s.authored[OrgPair{message.organisation_id, user_id}];
      auto [entry, inserted] = entries.try_emplace(
          std::pair(message.conversation_id, message.message_id),
          AuthoredMessage{message.conversation_id, message.message_id, false, false, message.created_at});
      entry->second.*flag = true;
    };
    if (message.author_user_id) mark(*message.author_user_id, &AuthoredMessage::authored);
    if (message.acted_for_user_id) mark(*message.acted_for_user_id, &AuthoredMessage::acted_for);
    const MentionEntry mention{message.conversation_id, message.message_id, message.created_at};
    for (const auto& user_id : message.mentioned_user_ids) {
      auto& list = s.mentions[OrgPair{message.organisation_id, user_id}];
      if (std::find(list.begin(), list.end(), mention) == list.end()) list.push_back(mention);
    }
  });
  return {};
}

StoreResult<std::vector<AuthoredMessage>> MemoryPeopleStore::list_authored_messages(
    const std::string& organisation_id, const std::string& user_id) {
  return state_.locked([&](PeopleState& s) {
    std::vector<AuthoredMessage> out;
    if (auto found = s.authored.find(OrgPair{organisation_id, user_id}); found != s.authored.end())
      for (const auto& [key, entry] : found->second) out.push_back(entry);
    return out;
  });
}

StoreResult<Page<MentionEntry>> MemoryPeopleStore::list_user_mentions(const std::string& organisation_id,
                                                                      const std::string& user_id,
                                                                      const PageRequest& page) {
  return state_.locked([&](PeopleState& s) {
    std::vector<MentionEntry> mentions;
    if (auto found = s.mentions.find(OrgPair{organisation_id, user_id}); found != s.mentions.end())
      mentions = found->second;
    // Newest first, ties by the (conversation, message) pair, as the SQLite store orders them.
    using Position = std::tuple<std::int64_t, const std::string&, const std::string&>;
    auto position = [](const MentionEntry& m) {
      return Position(m.mentioned_at.unix_nanos(), m.conversation_id, m.message_id);
    };
    std::sort(mentions.begin(), mentions.end(),
              [&](const MentionEntry& x, const MentionEntry& y) { return position(x) > position(y); });
    if (page.cursor) {
      const ActivityBoundary boundary = decode_activity_key(page.cursor);
      const MentionPosition after = split_mention_id(boundary.id);
      const Position last(boundary.time_ns, after.conversation_id, after.message_id);
      std::erase_if(mentions, [&](const MentionEntry& m) { return !(position(m) < last); });
    }
    return cut_page(std::move(mentions), page.limit, [](const MentionEntry& m) {
      return encode_activity_key(m.mentioned_at.unix_nanos(), mention_id(m));
    });
  });
}

StoreResult<void> MemoryPeopleStore::delete_user_message_indexes(const std::string& organisation_id,
                                                                 const std::string& user_id) {
  state_.locked([&](PeopleState& s) {
    s.authored.erase(OrgPair{organisation_id, user_id});
    s.mentions.erase(OrgPair{organisation_id, user_id});
  });
  return {};
}

StoreResult<void> MemoryPeopleStore::delete_mentions(const std::string& organisation_id,
                                                     std::span<const UserMention> removals) {
  state_.locked([&](PeopleState& s) {
    for (const auto& removal : removals) {
      auto found = s.mentions.find(OrgPair{organisation_id, removal.user_id});
      if (found == s.mentions.end()) continue;
      const MentionEntry gone{removal.conversation_id, removal.message_id, removal.mentioned_at};
      std::erase(found->second, gone);
    }
  });
  return {};
}

StoreResult<Page<ConversationRecord>> MemoryPeopleStore::list_organisation_conversations(
    const std::string& organisation_id, const PageRequest& page) {
  return conversations_.locked([&](ConversationState& c) {
    std::vector<ConversationRecord> matches;
    auto org = c.conversations.find(organisation_id);
    if (org != c.conversations.end()) {
      auto it = page.cursor ? org->second.upper_bound(*page.cursor) : org->second.begin();
      for (; it != org->second.end() && !page_full(matches.size(), page.limit); ++it) matches.push_back(it->second);
    }
    return cut_page(std::move(matches), page.limit, [](const ConversationRecord& r) { return r.id; });
  });
}

StoreResult<bool> MemoryPeopleStore::backfill_conversation(const std::string& organisation_id,
                                                                 const std::string& conversation_id,
                                                                 const ConversationBackfill& backfill) {
  return conversations_.locked([&](ConversationState& c) {
    auto org = c.conversations.find(organisation_id);
    if (org == c.conversations.end()) return false;
    auto found = org->second.find(conversation_id);
    if (found == org->second.end()) return false;
    ConversationRecord& record = found->second;
    record.visibility = backfill.visibility;
    record.created_by = backfill.created_by;
    record.status = backfill.status;
    if (backfill.last_message_at) record.last_message_at = backfill.last_message_at;
    return true;
  });
}

StoreResult<bool> MemoryPeopleStore::message_at_seq_has_id(const std::string& organisation_id,
                                                           const std::string& conversation_id, std::int64_t seq,
                                                           const std::string& message_id) {
  const std::string key = conversation_key(organisation_id, conversation_id);
  return conversations_.locked([&](ConversationState& c) {
    auto list = c.messages.find(key);
    if (list == c.messages.end()) return false;
    auto found = std::find_if(list->second.begin(), list->second.end(), [&](const auto& m) { return m.seq == seq; });
    return found != list->second.end() && found->id == message_id;
  });
}

StoreResult<void> MemoryPeopleStore::remove_user_participant(const ConversationRecord& conversation,
                                                             const std::string& user_id,
                                                             std::span<const OutboxEvent> events) {
  state_.locked([&](PeopleState& s, LockedStore& lock) {
    if (auto found = s.participants.find(OrgPair{conversation.organisation_id, conversation.id});
        found != s.participants.end())
      found->second.erase("user:" + user_id);
    erase_member_entries(s, conversation.organisation_id, conversation.id, &user_id);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryPeopleStore::delete_conversation_people(const ConversationRecord& conversation) {
  state_.locked([&](PeopleState& s) {
    const OrgPair key{conversation.organisation_id, conversation.id};
    s.participants.erase(key);
    s.workspace_conversations.erase(key);
    s.reactions.erase(key);
    erase_member_entries(s, conversation.organisation_id, conversation.id, nullptr);
    // Mentions of a deleted conversation would point people at nothing: they go with it.
    for (auto& [person, list] : s.mentions)
      if (person.first == conversation.organisation_id)
        std::erase_if(list, [&](const MentionEntry& m) { return m.conversation_id == conversation.id; });
    auto& authored = s.authored;
    for (auto found = authored.lower_bound(OrgPair{conversation.organisation_id, ""});
         found != authored.end() && found->first.first == conversation.organisation_id; ++found) {
      auto& entries = found->second;
      auto first = entries.lower_bound(std::pair(conversation.id, std::string()));
      auto last = first;
      while (last != entries.end() && last->first.first == conversation.id) ++last;
      entries.erase(first, last);
    }
  });
  return {};
}

StoreResult<std::vector<ReactionRecord>> MemoryPeopleStore::list_reactions(const std::string& organisation_id,
                                                                                   const std::string& conversation_id) {
  auto reactions = state_.locked([&](PeopleState& s) {
    return find_copy(s.reactions, OrgPair{organisation_id, conversation_id}).value_or(std::vector<ReactionRecord>{});
  });
  std::stable_sort(reactions.begin(), reactions.end(), [](const ReactionRecord& a, const ReactionRecord& b) {
    return std::tie(a.message_id, a.participant_key, a.emoji) < std::tie(b.message_id, b.participant_key, b.emoji);
  });
  return reactions;
}

StoreResult<void> MemoryPeopleStore::put_reaction(const ReactionRecord& reaction,
                                                          std::span<const OutboxEvent> events) {
  state_.locked([&](PeopleState& s, LockedStore& lock) {
    auto& list = s.reactions[OrgPair{reaction.organisation_id, reaction.conversation_id}];
    std::erase_if(list, [&](const ReactionRecord& r) { return same_reaction(r, reaction); });
    list.push_back(reaction);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryPeopleStore::delete_reaction(const ReactionRecord& reaction,
                                                             std::span<const OutboxEvent> events) {
  state_.locked([&](PeopleState& s, LockedStore& lock) {
    if (auto found = s.reactions.find(OrgPair{reaction.organisation_id, reaction.conversation_id});
        found != s.reactions.end())
      std::erase_if(found->second, [&](const ReactionRecord& r) { return same_reaction(r, reaction); });
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryPeopleStore::put_notification(const NotificationRecord& record,
                                                      std::span<const OutboxEvent> events) {
  state_.locked([&](PeopleState& s, LockedStore& lock) {
    s.notifications[OrgPair{record.organisation_id, record.user_id}].insert_or_assign(record.id, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<NotificationRecord>> MemoryPeopleStore::get_notification(const std::string& organisation_id,
                                                                                   const std::string& user_id,
                                                                                   const std::string& notification_id) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](PeopleState& s) -> std::optional<NotificationRecord> {
    auto person = s.notifications.find(OrgPair{organisation_id, user_id});
    if (person == s.notifications.end()) return std::nullopt;
    auto found = find_copy(person->second, notification_id);
    if (!found || !(found->expires_at > now)) return std::nullopt;
    return found;
  });
}

StoreResult<Page<NotificationRecord>> MemoryPeopleStore::list_notifications(const std::string& organisation_id,
                                                                            const std::string& user_id,
                                                                            const PageRequest& page) {
  const Instant now = state_.store().now_utc();
  auto matches = state_.locked([&](PeopleState& s) {
    std::vector<NotificationRecord> out;
    auto person = s.notifications.find(OrgPair{organisation_id, user_id});
    if (person == s.notifications.end()) return out;
    for (auto it = person->second.rbegin(); it != person->second.rend() && !page_full(out.size(), page.limit); ++it) {
      if (!(it->second.expires_at > now)) continue;
      if (page.cursor && !(it->first < *page.cursor)) continue;
      out.push_back(it->second);
    }
    return out;
  });
  return cut_page(std::move(matches), page.limit, [](const NotificationRecord& n) { return n.id; });
}

StoreResult<void> MemoryPeopleStore::delete_user_notifications(const std::string& organisation_id,
                                                               const std::string& user_id) {
  state_.locked([&](PeopleState& s) { s.notifications.erase(OrgPair{organisation_id, user_id}); });
  return {};
}

StoreResult<std::optional<UserProfileRecord>> MemoryPeopleStore::get_user_profile(const std::string& organisation_id,
                                                                                  const std::string& user_id) {
  return state_.locked([&](PeopleState& s) { return find_copy(s.user_profiles, OrgPair{organisation_id, user_id}); });
}

StoreResult<void> MemoryPeopleStore::put_user_profile(const UserProfileRecord& record,
                                                      std::span<const OutboxEvent> events) {
  state_.locked([&](PeopleState& s, LockedStore& lock) {
    s.user_profiles.insert_or_assign(OrgPair{record.organisation_id, record.user_id}, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<ProfileUpdate> MemoryPeopleStore::update_user_profile(const std::string& organisation_id,
                                                                  const std::string& user_id,
                                                                  const ProfileChange& change) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](PeopleState& s, LockedStore& lock) {
    const OrgPair key{organisation_id, user_id};
    ProfileUpdate update;
    if (auto stored = s.user_profiles.find(key); stored != s.user_profiles.end()) {
      update.profile = stored->second;
    } else {
      update.profile.organisation_id = organisation_id;
      update.profile.user_id = user_id;
      update.profile.updated_at = now;
    }
    std::optional<std::vector<OutboxEvent>> events = change(update.profile);
    if (events) {
      s.user_profiles.insert_or_assign(key, update.profile);
      lock.append_outbox(*events);
      update.written = true;
    }
    return update;
  });
}

StoreResult<void> MemoryPeopleStore::delete_user_profile(const std::string& organisation_id,
                                                         const std::string& user_id) {
  state_.locked([&](PeopleState& s) { s.user_profiles.erase(OrgPair{organisation_id, user_id}); });
  return {};
}

StoreResult<std::optional<AgentProfileRecord>> MemoryPeopleStore::get_agent_profile(const std::string& organisation_id,
                                                                                    const std::string& workspace_id,
                                                                                    const std::string& agent_id) {
  return state_.locked([&](PeopleState& s) {
    return find_copy(s.agent_profiles, std::tuple(organisation_id, workspace_id, agent_id));
  });
}

StoreResult<void> MemoryPeopleStore::put_agent_profile(const AgentProfileRecord& record,
                                                       std::span<const OutboxEvent> events) {
  state_.locked([&](PeopleState& s, LockedStore& lock) {
    s.agent_profiles.insert_or_assign(std::tuple(record.organisation_id, record.workspace_id, record.agent_id),
                                             record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<WorkspaceConversationSettingsRecord>> MemoryPeopleStore::get_workspace_conversation_settings(
    const std::string& organisation_id, const std::string& workspace_id) {
  return state_.locked(
      [&](PeopleState& s) { return find_copy(s.conversation_settings, OrgPair{organisation_id, workspace_id}); });
}

StoreResult<void> MemoryPeopleStore::purge_workspace_profiles(const std::string& organisation_id,
                                                                      const std::string& workspace_id) {
  state_.locked([&](PeopleState& s) {
    auto& profiles = s.agent_profiles;
    auto it = profiles.lower_bound(std::tuple(organisation_id, workspace_id, std::string()));
    while (it != profiles.end() && std::get<0>(it->first) == organisation_id && std::get<1>(it->first) == workspace_id)
      it = profiles.erase(it);
    s.conversation_settings.erase(OrgPair{organisation_id, workspace_id});
  });
  return {};
}

StoreResult<void> MemoryPeopleStore::put_workspace_conversation_settings(
    const WorkspaceConversationSettingsRecord& record, std::span<const OutboxEvent> events) {
  state_.locked([&](PeopleState& s, LockedStore& lock) {
    s.conversation_settings.insert_or_assign(OrgPair{record.organisation_id, record.workspace_id}, record);
    lock.append_outbox(events);
  });
  return {};
}

}  // namespace ruk::store::memory
