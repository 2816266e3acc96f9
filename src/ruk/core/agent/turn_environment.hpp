// What a turn needs of the areas around the agent: the conversation (its record, its transcript
// from the stored messages, the reply's append), the organisation (AI settings, the release gate,
// people's names, the principal of the payload), the space (channels, pinned files, asks, connected
// spaces, apps, skills) and the job's bookkeeping (run announcements, the turn record, the queue's
// hand-off, a trigger's step report). Implementations are shared by every running turn: safe from
// any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "ruk/base/result.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/agent/app_tools.hpp"
#include "ruk/core/agent/ask_tools.hpp"
#include "ruk/core/agent/help_tools.hpp"
#include "ruk/core/agent/model_catalogue.hpp"
#include "ruk/core/agent/model_client.hpp"
#include "ruk/core/agent/system_prompt.hpp"
#include "ruk/core/agent/tool_dispatch.hpp"
#include "ruk/core/agent/web_tools.hpp"
#include "ruk/core/jobs/agent_turn_payload.hpp"
#include "ruk/core/jobs/builtin_payloads.hpp"
#include "ruk/core/store/records/conversation_record.hpp"
#include "ruk/core/store/records/job_record.hpp"
#include "ruk/core/store/records/stored_message.hpp"

namespace ruk::agent {

// The conversation as the model reads it, and the last message the turn read.
struct ConversationTranscript {
  boost::json::array transcript;
  std::optional<std::string> read_through;
};

struct ChannelView {
  std::string name;
  std::string purpose;
  std::optional<std::string> default_agent;
  std::vector<std::string> pinned_file_ids;
  std::optional<std::string> binding_id;
};

// A file the agent may link: its id, its name and its folders from the space's root down.
struct ResolvedFile {
  std::string id;
  std::string name;
  std::vector<std::pair<std::string, std::string>> folders;  // (folder id, folder name)
  std::string workspace_id;
};

// A refusal with the HTTP status it answers with.
struct AreaError {
  std::string code;
  std::string message;
  std::uint16_t status = 500;
  [[nodiscard]] Refusal refusal() const { return Refusal{code, message}; }
};

enum class AskKind : std::uint8_t { kQuestion, kApproval, kResult };
enum class AskState : std::uint8_t { kDraft, kOpen, kAnswered, kDeclined, kExpired, kCancelled };
struct AskView {
  std::string id;
  AskKind kind = AskKind::kQuestion;
  AskState state = AskState::kOpen;
  std::optional<bool> approved;  // the decision: approve (true) or reject (false)
  std::optional<std::string> resolved_by;
  std::optional<std::string> answer;
};

// A custom agent of the space's packages, as a turn runs it.
struct CustomAgent {
  std::vector<std::string> models;
  std::optional<std::string> instructions;
  std::optional<std::vector<std::string>> tools;
  std::uint8_t runtime_kind = 0;  // 1: the coding-agent harness
  std::optional<std::string> credential_key;
};

// The setup of a flow's agent step that runs the turn.
struct FlowStepContext {
  std::optional<std::vector<std::string>> scope;  // file ids; none: the whole space
  std::vector<std::string> tools;
  std::string output_path;
  std::string instructions;
  std::optional<boost::json::value> output_schema;
  std::uint32_t attempts = 1;
};

// The space-level context a turn reply reads; every piece may be missing.
struct SpaceOffer {
  std::vector<ConnectedSpace> connected;
  bool code_runs = false;       // code runs are available in the space
  bool shell_sessions = false;  // the chat can have its own sandbox
  AppToolsOfTurn app_tools;
  struct App {
    std::string id;
    std::string name;
    std::string description;
    std::optional<std::string> instructions;
  };
  std::vector<App> apps;
  std::vector<WorkspaceSkill> skills;
};

using QueueFailure = jobs::QueuePauseReason;

class TurnEnvironment {
 public:
  virtual ~TurnEnvironment() = default;

  // The model client of the organisation (its slot).
  [[nodiscard]] virtual std::shared_ptr<ModelClient> model_client() = 0;
  // The process's web service; none: no web tools.
  [[nodiscard]] virtual std::shared_ptr<const WebAccess> web_access() = 0;

  // The principal of the payload can still act (a user that exists, an enabled service identity).
  [[nodiscard]] virtual Result<void, AreaError> check_principal(const jobs::AgentTurnPayload& payload) = 0;

  // Conversations.
  [[nodiscard]] virtual Result<store::ConversationRecord, AreaError> load_turn_conversation(
      const std::string& organisation_id, const std::string& conversation_id, const std::string& user_id) = 0;
  [[nodiscard]] virtual Result<ConversationTranscript, std::string> build_transcript(
      const store::ConversationRecord& conversation) = 0;
  // Stores the reply (the chat message's JSON form) with the turn's model messages.
  [[nodiscard]] virtual Result<void, std::string> append_reply(const store::ConversationRecord& conversation,
                                                               const boost::json::object& reply,
                                                               const boost::json::array& model_messages) = 0;
  [[nodiscard]] virtual Result<std::vector<store::StoredMessage>, AreaError> list_messages(
      const std::string& organisation_id, const std::string& conversation_id) = 0;
  [[nodiscard]] virtual Result<std::optional<store::ConversationRecord>, AreaError> get_conversation(
      const std::string& organisation_id, const std::string& conversation_id) = 0;

  // The organisation.
  [[nodiscard]] virtual Result<EffectiveAiSettings, AreaError> effective_ai_settings(
      const std::string& organisation_id) = 0;
  // Whether AI processing must stay in the EU; an unreadable answer counts as yes.
  [[nodiscard]] virtual bool eu_only_required(const std::string& organisation_id) = 0;
  [[nodiscard]] virtual Result<bool, AreaError> release_gate_open() = 0;
  [[nodiscard]] virtual bool collections_enabled() = 0;
  // The user's display name; none when there is no such user.
  [[nodiscard]] virtual Result<std::optional<std::string>, std::string> user_display_name(
      const std::string& organisation_id, const std::string& user_id) = 0;

  // The agent, and a flow step.
  [[nodiscard]] virtual Result<CustomAgent, AreaError> resolve_custom_agent(const std::string& organisation_id,
                                                                           const std::string& space_id,
                                                                           const std::string& agent_id,
                                                                           const std::string& model) = 0;
  [[nodiscard]] virtual Result<std::optional<FlowStepContext>, AreaError> flow_step_context(
      const std::string& organisation_id, const jobs::TriggerRef& trigger) = 0;

  // The space.
  [[nodiscard]] virtual Result<std::optional<ChannelView>, AreaError> get_channel(const std::string& organisation_id,
                                                                                  const std::string& space_id,
                                                                                  const std::string& channel_id) = 0;
  [[nodiscard]] virtual Result<ResolvedFile, AreaError> resolve_agent_file(const std::string& organisation_id,
                                                                           const std::string& space_id,
                                                                           const std::string& reference) = 0;
  [[nodiscard]] virtual Result<std::optional<AskView>, AreaError> get_ask(const std::string& organisation_id,
                                                                          const std::string& ask_id) = 0;
  // The executor of the ask tools for a turn whose agent may ask people; none: no asks.
  [[nodiscard]] virtual std::shared_ptr<AskToolRunner> ask_tools(const store::ConversationRecord& conversation,
                                                                 const std::string& agent_id,
                                                                 const std::string& job_id) = 0;
  // Called only for a conversation in a space; a flow step's turn gets no shell sessions.
  [[nodiscard]] virtual SpaceOffer space_offer(const store::ConversationRecord& conversation,
                                               const std::vector<std::string>& earlier_app_tools,
                                               const std::optional<std::vector<std::string>>& allowed_tools,
                                               const std::string& locale, bool flow_step) = 0;
  // Whether the conversation's channel is bound to Microsoft Teams.
  [[nodiscard]] virtual bool channel_bound_to_teams(const store::ConversationRecord& conversation) = 0;
  // The executors of the file and record tools, and the help of the installation (none: none).
  [[nodiscard]] virtual TurnTools tool_executors(const store::ConversationRecord& conversation) = 0;

  // The job's bookkeeping.
  virtual void publish_run_event(const std::string& organisation_id, const std::string& conversation_id,
                                 const std::string& run_id, std::string_view kind) = 0;
  virtual void record_conversation_turn(const store::JobRecord& job, store::JobStatus status) = 0;
  [[nodiscard]] virtual Result<void, AreaError> settle_conversation_queue(const std::string& organisation_id,
                                                                          const std::string& conversation_id,
                                                                          const std::string& run_id,
                                                                          std::optional<QueueFailure> failure) = 0;
  // Queues "conversation.queue_advance" for the run, or announces the open one again.
  virtual void enqueue_queue_advance(const std::string& organisation_id, const std::string& conversation_id,
                                     const std::string& run_id, std::optional<QueueFailure> failure) = 0;
  virtual void report_trigger_step(const std::string& organisation_id, const jobs::TriggerRef& trigger,
                                   bool succeeded, std::string_view failure_code,
                                   const std::string& conversation_id) = 0;
  // The conversation's newest job: its id and kind.
  [[nodiscard]] virtual Result<std::optional<std::pair<std::string, std::string>>, std::string> newest_job_of(
      const std::string& conversation_id) = 0;
  [[nodiscard]] virtual Result<void, std::string> delete_conversation_run(const std::string& organisation_id,
                                                                          const std::string& conversation_id,
                                                                          const std::string& run_id) = 0;
};

}  // namespace ruk::agent
