// The rules that keep what people reach in line with what they may reach: whether a person may
// still read a conversation, the members of a platform-mirrored channel following the platform,
// the entry steps of the people and edit operations, archiving a conversation for oneself, and a
// person's profile card. Safe from any thread; nothing is locked across store calls.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

#include "ruk/core/conversations/caller.hpp"
#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/profile_records.hpp"
#include "ruk/core/store/records/workspace_member_record.hpp"

namespace ruk::conversations {

struct ConversationServices;

// A person (not a request's caller) may read the conversation: for one of a space, an active or
// invited member of the live space who is among its readers; otherwise its owner.
[[nodiscard]] ConversationResult<bool> user_can_read_conversation(const ConversationServices& services,
                                                                  const store::ConversationRecord& conversation,
                                                                  const std::string& user_id);

// Makes the channel's members the people the platform reports in it (linked, members of the space,
// able to act): departed members lose their queued or running agent turns in the channel's threads
// and their membership, reported people are added; each change is stored with its event.
[[nodiscard]] ConversationResult<void> sync_platform_channel_members(const ConversationServices& services,
                                                                     const std::string& organisation_id,
                                                                     const std::string& channel_id,
                                                                     const std::string& binding_id);

struct WritingParticipant {
  store::ConversationRecord conversation;
  ConversationAccess access;
};

// The first step of editing and deleting messages: the people features on, the conversation, and
// a caller who takes part in it outside an archived channel.
[[nodiscard]] ConversationResult<WritingParticipant> require_writing_participant(const ConversationServices& services,
                                                                               const Caller& caller,
                                                                               const std::string& space_id,
                                                                               const std::string& conversation_id);

// 409 "edit_on_platform" for a message of a channel thread that was written on Slack or Teams.
[[nodiscard]] ConversationResult<void> refuse_platform_message_edit(const ConversationServices& services,
                                                                    const store::ConversationRecord& conversation,
                                                                    const std::string& message_id);

struct PeopleEntry {
  store::ConversationRecord conversation;
  ConversationAccess access;
};

// The first step of the invitation operations: the people gate (reaching people), the
// conversation, the caller's membership of its space, and its access record.
[[nodiscard]] ConversationResult<PeopleEntry> load_conversation_for_people(const ConversationServices& services,
                                                                          const Caller& caller,
                                                                          const std::string& space_id,
                                                                          const std::string& conversation_id);

// Archives (or brings back) the conversation in the caller's own lists; a channel's threads are
// not archived (422). Archiving marks the caller's notifications about it read.
[[nodiscard]] ConversationResult<store::ConversationRecord> set_conversation_archived_for_caller(
    const ConversationServices& services, const Caller& caller, const std::string& space_id,
    const std::string& conversation_id, bool archive);

struct SharedSpace {
  std::string id;
  std::string name;
};

struct Profile {
  std::string user_id;
  std::optional<std::string> display_name;
  std::vector<SharedSpace> shared_workspaces;
  std::optional<std::string> title;
  std::optional<std::string> about;
  std::optional<store::CustomStatus> status;
  std::optional<Instant> do_not_disturb_until;
  std::vector<std::string> locked_fields;
  std::optional<bool> presence_hidden;  // only on the caller's own card
};

// A person's card: the caller's own, or that of a person who shares a live space with the caller
// (404 "user" otherwise, so a stranger can't be told from nobody).
[[nodiscard]] ConversationResult<Profile> load_profile_card(const ConversationServices& services,
                                                            const std::string& organisation_id, const Caller& caller,
                                                            const std::string& user_id);
// The card in its API form, keys in declaration order.
[[nodiscard]] boost::json::value profile_to_value(const Profile& profile);

}  // namespace ruk::conversations
