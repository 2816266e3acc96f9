// Conversations gaining and losing participants: inviting people or agents, a reader joining by
// posting, and the participants following a conversation back to the built-in agent. Callers
// check who may invite whom first; these only write. Safe from any thread; no lock is held here.
#pragma once

#include <span>
#include <string>

#include "ruk/core/conversations/caller.hpp"
#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"

namespace ruk::conversations {

struct ConversationServices;

// Makes each key an active participant (re-activating a stored one, keeping its reading state),
// stores the defaults first when none were stored, announces it with a notice ("joined" for a
// self join, else "invited" listing every text given) and refreshes the people indexes. Texts
// that are not keys are skipped. Writes made before a failure stay.
[[nodiscard]] ConversationResult<void> add_participants(const ConversationServices& services, const Caller& caller,
                                                        store::ConversationRecord& conversation,
                                                        const ConversationAccess& access,
                                                        std::span<const std::string> keys, bool self_join);

// The caller joins when they may join by themselves; otherwise nothing is written.
[[nodiscard]] ConversationResult<void> join_by_posting(const ConversationServices& services, const Caller& caller,
                                                       store::ConversationRecord& conversation);

// The agent that goes is marked removed and "agent:ruk" becomes active again (or is added). A
// conversation still on its default participants is left alone.
[[nodiscard]] ConversationResult<void> fall_back_to_builtin_agent(const ConversationServices& services,
                                                                  const store::ConversationRecord& conversation,
                                                                  const std::string& leaving_agent_id);

}  // namespace ruk::conversations
