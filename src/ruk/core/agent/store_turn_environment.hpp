// The turn environment over the store interfaces, as the Local organisation runs turns: the
// conversation's stored messages in their stored form, the organisation's AI settings, the rollout
// gate, users, channels, asks and jobs. Areas whose domain is not built yet answer as for a space
// without that data: no custom agents, no flow steps unless a flow engine is given, no pinned-file resolution, no connected
// spaces, apps or skills, no ask executor. Safe from any thread: it holds only shared services.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ruk/base/time.hpp"
#include "ruk/core/agent/turn_environment.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/keys/ai_settings.hpp"
#include "ruk/core/store/stores.hpp"

namespace ruk::agent {

class FlowStepEngine;

struct StoreTurnEnvironmentOptions {
  store::Stores stores;
  std::shared_ptr<ModelClient> client;
  std::shared_ptr<const WebAccess> web;
  std::shared_ptr<domain::ReleaseGate> release_gate;
  keys::AiSettingsConfig ai_settings;
  bool local_organisation = true;
  bool collections = false;
  std::shared_ptr<jobs::JobQueue> jobs;
  // The flow engine a flow step's turn reads its setup from; none: triggers run as chat turns.
  std::shared_ptr<FlowStepEngine> flow_steps;
  std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  // Waits between the attempts of a contended append (tests make it instant).
  std::function<void(std::chrono::milliseconds)> backoff;
};

class StoreTurnEnvironment : public TurnEnvironment {
 public:
  explicit StoreTurnEnvironment(StoreTurnEnvironmentOptions options);

  std::shared_ptr<ModelClient> model_client() override { return options_.client; }
  std::shared_ptr<const WebAccess> web_access() override { return options_.web; }
  Result<void, AreaError> check_principal(const jobs::AgentTurnPayload& payload) override;

  Result<store::ConversationRecord, AreaError> load_turn_conversation(const std::string& organisation_id,
                                                                      const std::string& conversation_id,
                                                                      const std::string& user_id) override;
  Result<ConversationTranscript, std::string> build_transcript(const store::ConversationRecord& conversation) override;
  Result<void, std::string> append_reply(const store::ConversationRecord& conversation, const boost::json::object& reply,
                                         const boost::json::array& model_messages) override;
  Result<std::vector<store::StoredMessage>, AreaError> list_messages(const std::string& organisation_id,
                                                                     const std::string& conversation_id) override;
  Result<std::optional<store::ConversationRecord>, AreaError> get_conversation(
      const std::string& organisation_id, const std::string& conversation_id) override;

  Result<EffectiveAiSettings, AreaError> effective_ai_settings(const std::string& organisation_id) override;
  bool eu_only_required(const std::string& organisation_id) override;
  Result<bool, AreaError> release_gate_open() override;
  bool collections_enabled() override { return options_.collections; }
  Result<std::optional<std::string>, std::string> user_display_name(const std::string& organisation_id,
                                                                    const std::string& user_id) override;

  Result<CustomAgent, AreaError> resolve_custom_agent(const std::string& organisation_id, const std::string& space_id,
                                                      const std::string& agent_id, const std::string& model) override;
  Result<std::optional<FlowStepContext>, AreaError> flow_step_context(const std::string& organisation_id,
                                                                      const jobs::TriggerRef& trigger) override;

  Result<std::optional<ChannelView>, AreaError> get_channel(const std::string& organisation_id,
                                                            const std::string& space_id,
                                                            const std::string& channel_id) override;
  Result<ResolvedFile, AreaError> resolve_agent_file(const std::string& organisation_id, const std::string& space_id,
                                                     const std::string& reference) override;
  Result<std::optional<AskView>, AreaError> get_ask(const std::string& organisation_id, const std::string& ask_id) override;
  std::shared_ptr<AskToolRunner> ask_tools(const store::ConversationRecord& conversation, const std::string& agent_id,
                                           const std::string& job_id) override;
  SpaceOffer space_offer(const store::ConversationRecord& conversation, const std::vector<std::string>& earlier_app_tools,
                         const std::optional<std::vector<std::string>>& allowed_tools, const std::string& locale,
                         bool flow_step) override;
  bool channel_bound_to_teams(const store::ConversationRecord& conversation) override;
  TurnTools tool_executors(const store::ConversationRecord& conversation) override;

  void publish_run_event(const std::string& organisation_id, const std::string& conversation_id,
                         const std::string& run_id, std::string_view kind) override;
  void record_conversation_turn(const store::JobRecord& job, store::JobStatus status) override;
  Result<void, AreaError> settle_conversation_queue(const std::string& organisation_id,
                                                    const std::string& conversation_id, const std::string& run_id,
                                                    std::optional<QueueFailure> failure) override;
  void enqueue_queue_advance(const std::string& organisation_id, const std::string& conversation_id,
                             const std::string& run_id, std::optional<QueueFailure> failure) override;
  void report_trigger_step(const std::string& organisation_id, const jobs::TriggerRef& trigger, bool succeeded,
                           std::string_view failure_code, const std::string& conversation_id) override;
  Result<std::optional<std::pair<std::string, std::string>>, std::string> newest_job_of(
      const std::string& conversation_id) override;
  Result<void, std::string> delete_conversation_run(const std::string& organisation_id,
                                                    const std::string& conversation_id,
                                                    const std::string& run_id) override;

 protected:
  const StoreTurnEnvironmentOptions& options() const { return options_; }

 private:
  StoreTurnEnvironmentOptions options_;
};

// The store's error as a turn reads it: 409 "conflict", 503 "unavailable" while the store is busy,
// 500 "internal" otherwise.
[[nodiscard]] AreaError area_error_of(const store::StoreError& error);

}  // namespace ruk::agent
