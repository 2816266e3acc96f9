#include "ruk/core/agent/agent_turn.hpp"

#include <algorithm>
#include <exception>
#include <thread>

#include <fmt/format.h>

#include "ruk/base/json.hpp"
#include "ruk/base/log.hpp"
#include "ruk/base/unicode_text.hpp"
#include "ruk/core/agent/file_tools.hpp"
#include "ruk/core/agent/turn_reply.hpp"
#include "ruk/core/events/actor_context.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

constexpr std::string_view kInterrupted = "The assistant was interrupted. Please send your message again.";
constexpr std::size_t kPurposeLimit = 1000;

std::string_view ask_kind_name(AskKind kind) {
  switch (kind) {
    case AskKind::kQuestion: return "question";
    case AskKind::kApproval: return "approval";
    case AskKind::kResult: return "result";
  }
  return "question";
}

std::string_view ask_state_name(AskState state) {
  switch (state) {
    case AskState::kDraft: return "draft";
    case AskState::kOpen: return "open";
    case AskState::kAnswered: return "answered";
    case AskState::kDeclined: return "declined";
    case AskState::kExpired: return "expired";
    case AskState::kCancelled: return "cancelled";
  }
  return "open";
}

// The channel block of a conversation in a space channel, or the refusal that ends the turn.
Result<std::optional<std::string>, AreaError> channel_block(TurnEnvironment& env,
                                                           const store::ConversationRecord& conversation) {
  auto channel = env.get_channel(conversation.organisation_id, *conversation.workspace_id, *conversation.channel_id);
  if (!channel) return fail(std::move(channel).error());
  if (!*channel) return std::optional<std::string>{};
  const ChannelView& view = **channel;
  std::vector<std::string> lines{"<ruk_channel>", "name: " + sanitize_context_text(view.name)};
  if (!view.purpose.empty()) lines.push_back("purpose: " + sanitize_context_text(first_code_points(view.purpose, kPurposeLimit)));
  if (view.default_agent) lines.push_back("default_agent: agent:" + *view.default_agent);
  std::vector<std::string> files;
  for (const auto& reference : view.pinned_file_ids) {
    auto file = env.resolve_agent_file(conversation.organisation_id, *conversation.workspace_id, reference);
    if (!file) {
      if (file.error().status >= 400 && file.error().status <= 499) continue;
      return fail(std::move(file).error());
    }
    std::string path;
    for (const auto& [id, name] : file->folders) {
      if (id == "root") continue;
      path += sanitize_context_text(name) + "/";
    }
    files.push_back(fmt::format("- ruk-file:{} /{}{}", file->id, path, sanitize_context_text(file->name)));
  }
  if (!files.empty()) {
    lines.emplace_back("pinned_files:");
    lines.insert(lines.end(), files.begin(), files.end());
  }
  lines.emplace_back("</ruk_channel>");
  std::string block;
  for (const auto& line : lines) {
    if (!block.empty()) block.push_back('\n');
    block += line;
  }
  return std::optional<std::string>(std::move(block));
}

TurnOutcome refuse(const AreaError& error) { return TurnOutcome::failed(error.code, error.message); }

}  // namespace

bool is_agent_turn_kind(std::string_view kind) { return kind == "agent.turn" || kind == "agent.workspace_turn"; }

std::string ask_outcome_block(const AskView& ask) {
  std::string outcome(ask_state_name(ask.state));
  if (ask.state == AskState::kAnswered && ask.approved) outcome = *ask.approved ? "approved" : "rejected";
  std::string block = fmt::format("<ruk_ask_outcome>\nask_id: {}\nkind: {}\noutcome: {}", ask.id, ask_kind_name(ask.kind),
                                  outcome);
  if (ask.resolved_by) block += "\nperson: user:" + *ask.resolved_by;
  // The answer keeps its line feeds and cannot close or open a tag of the block.
  if (ask.answer) block += "\nanswer: " + escape_xml_text(*ask.answer);
  block += "\n</ruk_ask_outcome>";
  return block;
}

bool turn_timed_out(const jobs::StopCell* stop_reason) {
  return stop_reason && stop_reason->get() == jobs::StopReason::kTimedOut;
}

std::vector<std::string> anthropic_model_ids(const std::vector<std::string>& models) {
  std::vector<std::string> ids;
  for (const auto& model : models) {
    if (provider_for_model(model) == AgentProvider::kAnthropic) ids.push_back(model);
  }
  return ids;
}

std::optional<AgentError> forward_run_events(RunEventChannel& channel, const TurnJob& job) {
  std::optional<AgentError> last_error;
  while (auto event = channel.recv()) {
    if (auto* error = std::get_if<AgentError>(&*event)) {
      const bool asked_by_person = job.stop_reason && job.stop_reason->get() == jobs::StopReason::kCancelled;
      if (error->code == "cancelled" && !asked_by_person) {
        error->code = "interrupted";
        error->message = std::string(kInterrupted);
      }
      last_error = *error;
    }
    auto data = json::parse(write_run_event_json(*event));
    bj::value value = data ? std::move(*data) : bj::value(nullptr);
    if (job.transport) (void)job.transport->publish_event(job.run_id, jobs::JobEvent{std::string(run_event_name(*event)), std::move(value)});
  }
  return last_error;
}

TurnOutcome agent_turn(TurnEnvironment& env, const TurnJob& job, const jobs::AgentTurnPayload& payload) {
  auto conversation = env.load_turn_conversation(payload.organisation_id, payload.conversation_id, payload.user_id);
  if (!conversation) return refuse(conversation.error());
  auto settings = env.effective_ai_settings(payload.organisation_id);
  if (!settings) return refuse(settings.error());
  if (auto refusal = check_model_allowed(*settings, payload.model)) return TurnOutcome::failed(refusal->code, refusal->message);

  std::optional<std::string> agent_id;
  if (payload.agent_id) {
    if (*payload.agent_id != "ruk") agent_id = payload.agent_id;
  } else {
    agent_id = conversation->agent_id;
  }

  std::optional<AgentSpec> agent;
  std::optional<std::vector<std::string>> allowed_models;
  std::uint8_t runtime_kind = 0;
  if (!agent_id) {
    const auto ids = anthropic_model_ids(settings->models);
    if (std::find(ids.begin(), ids.end(), payload.model) == ids.end())
      return TurnOutcome::failed("invalid_model", fmt::format("the built-in assistant can't use {}", payload.model));
  } else {
    auto custom = env.resolve_custom_agent(payload.organisation_id, conversation->workspace_id.value_or(""), *agent_id,
                                           payload.model);
    if (!custom) return refuse(custom.error());
    if (std::find(custom->models.begin(), custom->models.end(), payload.model) == custom->models.end())
      return TurnOutcome::failed("invalid_model", fmt::format("the chat's agent can't use {}", payload.model));
    agent = AgentSpec{custom->instructions.value_or(""), custom->tools};
    allowed_models = custom->models;
    runtime_kind = custom->runtime_kind;
  }

  std::optional<FlowStepContext> flow_step;
  if (payload.trigger) {
    auto step = env.flow_step_context(payload.organisation_id, *payload.trigger);
    if (!step) return refuse(step.error());
    flow_step = std::move(*step);
  }
  if (flow_step) {
    if (runtime_kind == 1) return TurnOutcome::failed("agent_unavailable", "this agent can't run a flow step");
    const bool has_instructions = agent && !agent->instructions.empty();
    const std::string instructions =
        has_instructions ? agent->instructions + "\n\n" + flow_step->instructions : flow_step->instructions;
    agent = AgentSpec{instructions, flow_step->tools};
  }

  auto gate = env.release_gate_open();
  if (!gate) return refuse(gate.error());

  std::optional<std::string> channel;
  if (*gate && conversation->workspace_id && conversation->channel_id) {
    auto block = channel_block(env, *conversation);
    if (!block) return refuse(block.error());
    channel = std::move(*block);
  }

  std::optional<std::string> ask_outcome;
  if (payload.resume_ask_id) {
    auto ask = env.get_ask(payload.organisation_id, *payload.resume_ask_id);
    if (!ask) return refuse(ask.error());
    if (*ask && (*ask)->state != AskState::kDraft && (*ask)->state != AskState::kOpen) ask_outcome = ask_outcome_block(**ask);
  }

  const std::string turn_agent = agent_id.value_or("ruk");
  std::shared_ptr<AskToolRunner> asks;
  if (!flow_step && conversation->workspace_id) asks = env.ask_tools(*conversation, turn_agent, job.run_id);

  auto channel_events = std::make_shared<RunEventChannel>(kRunEventCapacity);
  std::optional<AgentError> last_error;
  bool forwarder_crashed = false;
  std::thread forwarder([&] {
    try {
      last_error = forward_run_events(*channel_events, job);
    } catch (const std::exception& e) {
      spdlog::error("run {}: the run-event forwarder failed: {}", job.run_id, e.what());
      forwarder_crashed = true;
      channel_events->close();  // senders stop waiting for room
    } catch (...) {
      forwarder_crashed = true;
      channel_events->close();
    }
  });
  {
    const RunEvents events(channel_events);
    TurnSetup setup{env,
                    std::move(*conversation),
                    payload,
                    job.run_id,
                    turn_agent,
                    std::move(agent),
                    std::move(allowed_models),
                    runtime_kind,
                    payload.model,
                    std::move(flow_step),
                    std::move(channel),
                    std::move(ask_outcome),
                    std::move(asks),
                    *gate,
                    events,
                    job.cancel,
                    std::nullopt};
    try {
      run_turn_reply(setup);
    } catch (const std::exception& e) {
      spdlog::error("run {}: the turn failed: {}", job.run_id, e.what());
      events.send(AgentError{"internal", "an internal error occurred"});
    }
    events.close();
  }
  forwarder.join();

  // A forwarder that failed leaves the run's end unknown: that is no completed turn.
  if (forwarder_crashed) return TurnOutcome::failed("internal", "an internal error occurred");
  if (!last_error) return TurnOutcome::completed();
  if (last_error->code == "interrupted" && turn_timed_out(job.stop_reason.get()))
    return TurnOutcome::failed("timeout", "the turn exceeded its timeout");
  if (last_error->code == "cancelled") return TurnOutcome::cancelled();
  return TurnOutcome::failed(last_error->code, last_error->message);
}

TurnOutcome AgentTurnJobs::run_turn_job(const TurnJob& job, const store::JobRecord& record,
                                        const jobs::AgentTurnPayload& payload) {
  TurnEnvironment& env = *env_;
  env.publish_run_event(payload.organisation_id, payload.conversation_id, job.run_id, "run_started");
  env.record_conversation_turn(record, store::JobStatus::kRunning);

  TurnOutcome outcome;
  if (auto principal = env.check_principal(payload); !principal) {
    outcome = refuse(principal.error());
  } else {
    events::EventActorContext actor{payload.user_id, payload.api_key_id, std::nullopt, std::nullopt};
    outcome = events::with_actor_context(std::move(actor), [&] { return agent_turn(env, job, payload); });
  }

  if (payload.trigger) {
    const bool succeeded = outcome.kind == TurnOutcome::Kind::kCompleted;
    const std::string_view code = succeeded ? "" : outcome.kind == TurnOutcome::Kind::kCancelled ? "cancelled" : "agent_error";
    env.report_trigger_step(payload.organisation_id, *payload.trigger, succeeded, code, payload.conversation_id);
  }
  env.publish_run_event(payload.organisation_id, payload.conversation_id, job.run_id, "run_finished");

  std::optional<QueueFailure> failure;
  if (outcome.kind == TurnOutcome::Kind::kCancelled) {
    failure = QueueFailure::kStopped;
  } else if (outcome.kind == TurnOutcome::Kind::kFailed) {
    failure = outcome.error.code == "interrupted" ? QueueFailure::kCancelled : QueueFailure::kFailed;
  }
  if (!env.settle_conversation_queue(payload.organisation_id, payload.conversation_id, job.run_id, failure))
    env.enqueue_queue_advance(payload.organisation_id, payload.conversation_id, job.run_id, failure);
  return outcome;
}

jobs::RunOutcome AgentTurnJobs::run_agent_turn_job(jobs::JobContext& context, const jobs::AgentTurnPayload& payload) {
  const store::JobRecord record = context.record->snapshot();
  const TurnJob job{record.id, context.stop, context.stop_reason, context.transport};
  const TurnOutcome outcome = run_turn_job(job, record, payload);
  switch (outcome.kind) {
    case TurnOutcome::Kind::kCompleted: return std::optional<bj::value>{};
    case TurnOutcome::Kind::kCancelled: return fail(jobs::JobError::cancelled());
    case TurnOutcome::Kind::kFailed: return fail(jobs::JobError::failed(outcome.error.code, outcome.error.message));
  }
  return std::optional<bj::value>{};
}

void AgentTurnJobs::close_run_after_job(const jobs::JobRecord& job) { env_->record_conversation_turn(job, job.status); }

jobs::RunOutcome AgentTurnJobs::advance_conversation_queue_job(jobs::JobContext&, const jobs::QueueAdvancePayload& payload) {
  TurnEnvironment& env = *env_;
  auto newest = env.newest_job_of(payload.conversation_id);
  if (!newest) return fail(jobs::JobError::retry(newest.error()));
  if (*newest && is_agent_turn_kind((*newest)->second) && (*newest)->first != payload.run_id && payload.failure) {
    // A newer turn already owns the conversation: only this run's record goes.
    if (auto deleted = env.delete_conversation_run(payload.organisation_id, payload.conversation_id, payload.run_id);
        !deleted)
      return fail(jobs::JobError::retry(deleted.error()));
    return std::optional<bj::value>{};
  }
  auto settled = env.settle_conversation_queue(payload.organisation_id, payload.conversation_id, payload.run_id,
                                               payload.failure);
  if (!settled) {
    if (settled.error().status >= 500) return fail(jobs::JobError::retry(settled.error().message));
    return fail(jobs::JobError::failed(settled.error().code, settled.error().message));
  }
  return std::optional<bj::value>{};
}

}  // namespace ruk::agent
