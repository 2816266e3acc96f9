// One assistant turn of a conversation: everything settled before a model is called (the
// conversation, the model against the organisation's AI settings, the agent, a flow step, the
// channel and ask-outcome blocks), then the turn reply with its run events forwarded into the job's
// event stream by a task of its own, and the outcome the forwarder's last error gives. Also the
// "agent.turn" job around it and the deferred hand-off of a conversation's queue.
// A turn runs on the job's thread and starts exactly one more, the forwarder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "ruk/core/agent/reply_stream.hpp"
#include "ruk/core/agent/run_events.hpp"
#include "ruk/core/agent/turn_environment.hpp"
#include "ruk/core/jobs/builtin_handlers.hpp"
#include "ruk/core/jobs/job_transport.hpp"
#include "ruk/core/jobs/stop_reason.hpp"

namespace ruk::agent {

struct TurnOutcome {
  enum class Kind : std::uint8_t { kCompleted, kFailed, kCancelled };
  Kind kind = Kind::kCompleted;
  TurnError error;  // with kFailed
  [[nodiscard]] static TurnOutcome completed() { return {}; }
  [[nodiscard]] static TurnOutcome failed(std::string code, std::string message) {
    return {Kind::kFailed, TurnError{std::move(message), std::move(code)}};
  }
  [[nodiscard]] static TurnOutcome cancelled() { return {Kind::kCancelled, {}}; }
  friend bool operator==(const TurnOutcome&, const TurnOutcome&) = default;
};

// What the turn reads of its job.
struct TurnJob {
  std::string run_id;
  std::stop_token cancel;
  std::shared_ptr<const jobs::StopCell> stop_reason;
  std::shared_ptr<jobs::JobTransport> transport;
};

[[nodiscard]] std::string ask_outcome_block(const AskView& ask);
// Whether the worker stopped the job because its time limit was reached.
[[nodiscard]] bool turn_timed_out(const jobs::StopCell* stop_reason);
// The models of the settings served by Anthropic (ids the catalogue doesn't know included).
[[nodiscard]] std::vector<std::string> anthropic_model_ids(const std::vector<std::string>& models);

// Copies every run event of the channel into the job's event stream until the channel is closed
// and drained; a stop that no person asked for reads as "interrupted". Answers the last error.
[[nodiscard]] std::optional<AgentError> forward_run_events(RunEventChannel& channel, const TurnJob& job);

[[nodiscard]] TurnOutcome agent_turn(TurnEnvironment& env, const TurnJob& job, const jobs::AgentTurnPayload& payload);

// The turn job: announces the run, rebuilds the principal, runs the turn, reports a flow trigger's
// step and hands the conversation's queue on; and the body of "conversation.queue_advance".
class AgentTurnJobs final : public jobs::AgentTurnRunner, public jobs::ConversationQueue {
 public:
  explicit AgentTurnJobs(std::shared_ptr<TurnEnvironment> env) : env_(std::move(env)) {}
  jobs::RunOutcome run_agent_turn_job(jobs::JobContext& context, const jobs::AgentTurnPayload& payload) override;
  void close_run_after_job(const jobs::JobRecord& job) override;
  jobs::RunOutcome advance_conversation_queue_job(jobs::JobContext& context,
                                                  const jobs::QueueAdvancePayload& payload) override;

  // The turn's outcome, with the steps after the turn run.
  [[nodiscard]] TurnOutcome run_turn_job(const TurnJob& job, const store::JobRecord& record,
                                         const jobs::AgentTurnPayload& payload);

 private:
  std::shared_ptr<TurnEnvironment> env_;
};

[[nodiscard]] bool is_agent_turn_kind(std::string_view kind);

}  // namespace ruk::agent
