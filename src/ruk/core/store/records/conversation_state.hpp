// Values exchanged with the store of the state beside a conversation: the queue snapshot and the
// outcome of its conditional changes, reorder entries, a branch change and conversation summaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/store/records/enum_words.hpp"
#include "ruk/core/store/records/fork_record.hpp"
#include "ruk/core/store/records/queued_message_record.hpp"
#include "ruk/core/store/records/stored_message.hpp"

namespace ruk::store {

// The waiting messages of a conversation in queue order (position, then id) and its pause reason.
struct QueueSnapshot {
  std::vector<QueuedMessageRecord> messages;
  std::optional<QueuePauseReason> paused_reason;
  friend bool operator==(const QueueSnapshot&, const QueueSnapshot&) = default;
};

enum class QueueWriteOutcome {
  kApplied,         // made (or, for a start, already made by the same run)
  kVersionChanged,  // the stored version differs from the caller's (a reorder: or a named message is gone)
  kNotQueued,       // no waiting message with that id
};
RUK_STORE_ENUM_WORDS(QueueWriteOutcome, std::string_view("applied"), std::string_view("version_changed"),
                     std::string_view("not_queued"));

struct QueueOrderEntry {
  std::string id;
  std::int64_t expected_version = 0;
};

struct ForkKey {
  std::int64_t fork_seq = 0;
  std::int32_t variant = 0;
  friend bool operator==(const ForkKey&, const ForkKey&) = default;
};

// Messages and forks changed in one step; deletions run before writes.
struct BranchChange {
  std::vector<std::int64_t> delete_messages;
  std::vector<StoredMessage> put_messages;
  std::vector<ForkKey> delete_forks;
  std::vector<ForkRecord> put_forks;
};

struct ConversationSummary {
  std::string conversation_id;
  std::string title;
  bool pinned = false;
  friend bool operator==(const ConversationSummary&, const ConversationSummary&) = default;
};

}  // namespace ruk::store
