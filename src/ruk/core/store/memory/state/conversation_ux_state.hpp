// Conversation queues, pause reasons, forks and feedback in the memory store's state, keyed by
// (organisation, conversation). Guarded by the store's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "ruk/core/store/records/feedback_record.hpp"
#include "ruk/core/store/records/fork_record.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"

namespace ruk::store::memory {

using ConversationPair = std::pair<std::string, std::string>;

struct QueueEntry {
  QueuedMessageRecord record;
  std::optional<std::string> started_run_id;  // absent while the message waits
};

struct ConversationUxState {
  std::map<ConversationPair, std::map<std::string, QueueEntry>> queued_messages;
  std::map<ConversationPair, QueuePauseReason> pause_reasons;
  std::map<ConversationPair, std::map<std::pair<std::int64_t, std::int32_t>, ForkRecord>> forks;
  std::map<ConversationPair, std::map<std::pair<std::string, std::string>, FeedbackRecord>> feedback;
};

}  // namespace ruk::store::memory
