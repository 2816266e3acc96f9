// The people side of posting a message, before it is stored: who may post, which agents answer,
// whom it notifies, and the participants the conversation gains by it; and the steps the posting
// road and the queue share: telling a conversation that agents its message addressed are not
// enabled in the space, and recognising a Markdown rule line (titles and previews skip them).
// Safe from any thread; no lock is held here.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/conversations/caller.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/store/records/conversation_record.hpp"

namespace ruk::conversations {

struct ConversationServices;

struct PostRequest {
  std::string space_id;
  std::string conversation_id;
  std::string text;  // as the handler validated it, trimmed
  std::optional<std::string> quote_message_id = std::nullopt;
  std::optional<std::string> agent_id = std::nullopt;  // the agent the poster asks for
};

struct PreparedPost {
  std::vector<std::string> mentions;         // participant keys in text order, disabled agents included
  std::vector<std::string> agents;           // agent ids that answer, without the disabled ones
  std::vector<std::string> notify;           // user ids the mentions notify
  std::vector<std::string> disabled_agents;  // addressed agents the space does not enable, as keys
  std::optional<std::string> turn_agent;
  bool agent_gone = false;
};

// Checks the poster and the people the message names, joins the poster when they may join by
// posting and adds the agents it brings in. Stores no message, claims no run, queues no job; the
// participant writes made before a later failure stay.
[[nodiscard]] ConversationResult<PreparedPost> prepare_message_post(const ConversationServices& services,
                                                                    const Caller& caller, const PostRequest& request);

// Appends one system notice "agent_disabled" naming the agents; a bare id is taken as an agent's.
// Nothing is posted for an empty list. `conversation` leaves with the record step's outcome.
[[nodiscard]] ConversationResult<void> post_agent_disabled_notice(const ConversationServices& services,
                                                                  store::ConversationRecord& conversation,
                                                                  std::span<const std::string> keys);

// Three or more of one mark ('*', '-', '=' or '_'), white space allowed around and between them.
[[nodiscard]] bool is_rule_line(std::string_view line);

}  // namespace ruk::conversations
