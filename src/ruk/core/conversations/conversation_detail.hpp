// Gathering what the detail of one conversation holds for its caller: its readable messages with
// their branches, the caller's own ratings, reactions and rebuilt quotes (the model's reasoning
// only for the person a reply acted for), the waiting queue, the live stream position and the
// mirror of a channel thread. Reads only; safe from any thread.
#pragma once

#include "ruk/core/conversations/caller.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/conversations/conversation_views.hpp"
#include "ruk/core/store/records/conversation_record.hpp"

namespace ruk::conversations {

struct ConversationServices;

// Everything of the detail but `active_run_id`, which the conversation API adds from the jobs.
// Unreadable stored messages are left out.
[[nodiscard]] ConversationResult<ConversationDetail> load_conversation_detail(
    const ConversationServices& services, const Caller& caller, const store::ConversationRecord& conversation);

}  // namespace ruk::conversations
