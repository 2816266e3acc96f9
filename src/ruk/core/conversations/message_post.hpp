// Steps of posting a message that the posting road and the queue share: telling a conversation
// that agents its message addressed are not enabled in the space, and recognising a Markdown rule
// line (titles and previews skip them). Safe from any thread; no lock is held here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"

namespace ruk::conversations {

struct ConversationServices;

// Appends one system notice "agent_disabled" naming the agents; a bare id is taken as an agent's.
// Nothing is posted for an empty list. `conversation` leaves with the record step's outcome.
[[nodiscard]] ConversationResult<void> post_agent_disabled_notice(const ConversationServices& services,
                                                                  store::ConversationRecord& conversation,
                                                                  std::span<const std::string> keys);

// Three or more of one mark ('*', '-', '=' or '_'), white space allowed around and between them.
[[nodiscard]] bool is_rule_line(std::string_view line);

}  // namespace ruk::conversations
