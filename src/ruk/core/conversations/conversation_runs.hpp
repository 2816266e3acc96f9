// The single agent run of a conversation. A run holds the conversation through its claim row:
// whoever holds it may run a turn; a new message waits up to 2 seconds for a live run to end,
// takes over a stale one, and confirms its claim just before its turn is queued as a job. The
// claim is a RunClaim: released when it goes out of scope on an early exit, kept once the queued
// turn owns it (the turn releases it when it ends). Safe from any thread; no lock is held across
// a wait.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "ruk/core/conversations/caller.hpp"
#include "ruk/core/conversations/conversation_error.hpp"
#include "ruk/core/jobs/agent_turn_payload.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/stored_claim.hpp"

namespace ruk::store {
class ConversationStore;
}

namespace ruk::conversations {

struct ConversationServices;

inline constexpr std::chrono::seconds kRunWaitLimit{2};
inline constexpr std::chrono::milliseconds kRunCheckInterval{100};
// A claim whose job is gone is stale this long after it was last confirmed.
inline constexpr std::chrono::seconds kClaimWithoutJobStale{30};
// A running job silent for longer than this (no heartbeat) no longer holds its conversation.
inline constexpr std::chrono::seconds kSilentRunStale{120};
inline constexpr std::chrono::seconds kTurnTimeLimit{3600};

inline constexpr std::string_view kAgentTurnKind = "agent.turn";
inline constexpr std::string_view kWorkspaceAgentTurnKind = "agent.workspace_turn";

// A conversation's run claim held by this caller. Going out of scope releases it (when it is the
// caller's own and was not kept); keep() hands it to the queued turn. Movable, not copyable.
class RunClaim {
 public:
  RunClaim(std::shared_ptr<store::ConversationStore> conversations, std::string organisation_id,
           std::string conversation_id, std::string run_id, bool own);
  RunClaim(RunClaim&& other) noexcept;
  RunClaim& operator=(RunClaim&&) = delete;
  RunClaim(const RunClaim&) = delete;
  RunClaim& operator=(const RunClaim&) = delete;
  ~RunClaim();

  // The run that holds the conversation: the caller's, or the run already answering the same
  // client message.
  [[nodiscard]] const std::string& run_id() const { return run_id_; }
  // False when another run holds the conversation for the caller's message.
  [[nodiscard]] bool own() const { return own_; }
  // The claim now belongs to the queued turn: nothing is released here.
  void keep() { active_ = false; }
  // Releases now and reports a failed delete; afterwards nothing is released again.
  [[nodiscard]] ConversationResult<void> release();

 private:
  std::shared_ptr<store::ConversationStore> conversations_;
  std::string organisation_id_;
  std::string conversation_id_;
  std::string run_id_;
  bool own_ = true;
  bool active_ = true;
};

// Whether a claim no longer holds its conversation: its job is gone and it was last confirmed more
// than 30 s ago; or its job runs without a heartbeat (and start) or with one older than 120 s; or
// its job has ended. A job still waiting to start holds it.
[[nodiscard]] ConversationResult<bool> is_run_claim_stale(const ConversationServices& services,
                                                          const store::StoredClaim& claim);

// Claims the conversation's run for `run_id`, waiting up to 2 seconds (checking every 100 ms) for
// a live run to end and taking a stale claim over; 409 "run_in_progress" when a live run still
// holds it. A run already answering the same client message is answered instead of a new claim.
[[nodiscard]] ConversationResult<RunClaim> wait_for_run_to_finish(const ConversationServices& services,
                                                                  const store::ConversationRecord& conversation,
                                                                  const std::string& run_id,
                                                                  const std::optional<std::string>& client_message_id);

// Confirms that `run_id` still holds the conversation (moving its claimed_at to now); 409
// "run_in_progress" when another run took it.
[[nodiscard]] ConversationResult<void> confirm_conversation_run(const ConversationServices& services,
                                                                const store::ConversationRecord& conversation,
                                                                const std::string& run_id);

// Frees the conversation when `run_id` holds it (run ended, queuing failed, run stopped).
[[nodiscard]] ConversationResult<void> release_conversation_run(const ConversationServices& services,
                                                                const store::ConversationRecord& conversation,
                                                                const std::string& run_id);

struct TurnRequest {
  std::string model = {};
  std::optional<jobs::MessageContext> context = std::nullopt;
  std::optional<std::string> dedupe_key = std::nullopt;
  std::optional<std::string> run_id = std::nullopt;  // the job's id; a new one when absent
  std::optional<jobs::TriggerRef> trigger = std::nullopt;
  std::optional<std::string> agent_id = std::nullopt;  // as the request named it; "ruk" is the built-in assistant
  std::optional<std::string> in_reply_to = std::nullopt;
  std::optional<std::string> resume_ask_id = std::nullopt;
  bool force_shared_sources_only = false;
};

struct QueuedTurn {
  std::string job_id;  // the run's id
  bool existing = false;  // a job stored under the same de-duplication key was answered
};

// Queues the turn as "agent.turn" (the built-in assistant) or "agent.workspace_turn" (an agent of
// the space): at most 1 attempt, 3600 s, the conversation as its resource. A failure releases the
// request's run claim and answers 503 "agent_unavailable" (a permanent store failure: 500).
[[nodiscard]] ConversationResult<QueuedTurn> queue_agent_turn(const ConversationServices& services,
                                                              const Caller& caller,
                                                              const store::ConversationRecord& conversation,
                                                              const TurnRequest& request);

// Starts the conversation's next queued message when the chat is free; any answer is dropped.
void advance_conversation_queue_quietly(const ConversationServices& services,
                                        const store::ConversationRecord& conversation);

}  // namespace ruk::conversations
