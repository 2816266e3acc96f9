#include "ruk/core/agent/store_turn_environment.hpp"

#include <fmt/format.h>

#include <thread>

#include "ruk/base/json.hpp"
#include "ruk/base/log.hpp"
#include "ruk/core/agent/canonical_json.hpp"
#include "ruk/core/agent/flow_step_setup.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/events/v1/flows.pb.h"
#include "ruk/core/keys/ai_settings_service.hpp"
#include "ruk/core/store/ask_store.hpp"
#include "ruk/core/store/channel_store.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/records/ask_records.hpp"
#include "ruk/core/store/records/service_identity_record.hpp"
#include "ruk/core/store/records/turn_record.hpp"
#include "ruk/core/store/service_identity_store.hpp"
#include "ruk/core/store/turn_store.hpp"
#include "ruk/core/store/user_store.hpp"

namespace ruk::agent {

namespace bj = boost::json;

namespace {

constexpr std::uint32_t kAppendRetries = 20;

AreaError not_found(std::string message) { return AreaError{"not_found", std::move(message), 404}; }

}  // namespace

AreaError area_error_of(const store::StoreError& error) {
  if (error.is_conflict()) return AreaError{"conflict", error.message(), 409};
  if (error.is_transient()) return AreaError{"unavailable", "the service is briefly unavailable, try again shortly", 503};
  return AreaError{"internal", "an internal error occurred", 500};
}

StoreTurnEnvironment::StoreTurnEnvironment(StoreTurnEnvironmentOptions options) : options_(std::move(options)) {
  if (!options_.backoff) options_.backoff = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
}

Result<void, AreaError> StoreTurnEnvironment::check_principal(const jobs::AgentTurnPayload& payload) {
  const auto& stores = options_.stores;
  if (payload.principal_type == jobs::PrincipalType::kServiceIdentity) {
    auto identity = stores.service_identity_store->get_service_identity(payload.organisation_id, payload.user_id);
    if (!identity) return fail(area_error_of(identity.error()));
    if (!*identity || (*identity)->status != store::ServiceIdentityStatus::kActive)
      return fail(AreaError{"service_identity_disabled", "this service identity is disabled", 403});
    return {};
  }
  auto user = stores.user_store->get_user(payload.organisation_id, payload.user_id);
  if (!user) return fail(area_error_of(user.error()));
  if (!*user) return fail(AreaError{"unauthenticated", "a valid session is required", 401});
  return {};
}

Result<store::ConversationRecord, AreaError> StoreTurnEnvironment::load_turn_conversation(
    const std::string& organisation_id, const std::string& conversation_id, const std::string&) {
  auto conversation = options_.stores.conversation_store->get_conversation(organisation_id, conversation_id);
  if (!conversation) return fail(area_error_of(conversation.error()));
  if (!*conversation) return fail(not_found("conversation not found"));
  return std::move(**conversation);
}

Result<ConversationTranscript, std::string> StoreTurnEnvironment::build_transcript(
    const store::ConversationRecord& conversation) {
  auto rows = options_.stores.conversation_store->list_messages(conversation.organisation_id, conversation.id);
  if (!rows) return fail(rows.error().message());
  ConversationTranscript built;
  for (const auto& row : *rows) {
    auto model_messages = json::parse(row.api_json);
    if (!model_messages || !model_messages->is_array()) return fail(std::string("an internal error occurred"));
    for (auto& message : model_messages->get_array()) built.transcript.push_back(std::move(message));
    built.read_through = row.id;
  }
  return built;
}

Result<void, std::string> StoreTurnEnvironment::append_reply(const store::ConversationRecord& conversation,
                                                             const bj::object& reply, const bj::array& model_messages) {
  auto& store = *options_.stores.conversation_store;
  store::StoredMessage row;
  row.id = std::string(reply.at("id").as_string());
  row.created_at = options_.clock->now();
  if (const auto* created = reply.if_contains("created_at"); created && created->is_string()) {
    if (auto at = parse_rfc3339(created->get_string())) row.created_at = *at;
  }
  row.chat_json = json::write(reply);
  row.api_json = write_sorted(model_messages);

  // The next free position, taken again after each conflict with another writer.
  const auto next_seq = [&]() -> Result<std::int64_t, std::string> {
    auto last = store.get_last_message(conversation.organisation_id, conversation.id);
    if (!last) return fail(last.error().message());
    return *last ? (*last)->seq + 1 : 0;
  };
  auto seq = next_seq();
  if (!seq) return fail(seq.error());
  row.seq = *seq;
  for (std::uint32_t retry = 0;; ++retry) {
    auto appended = store.append_message(conversation.organisation_id, conversation.id, row);
    if (appended) return {};
    if (!appended.error().is_conflict()) return fail(appended.error().message());
    if (retry == kAppendRetries) return fail(std::string("the chat changed too often to store this message; send it again"));
    options_.backoff(std::chrono::milliseconds(std::min<std::uint32_t>(20U << std::min<std::uint32_t>(retry + 1, 7), 2000)));
    seq = next_seq();
    if (!seq) return fail(seq.error());
    row.seq = *seq;
  }
}

Result<std::vector<store::StoredMessage>, AreaError> StoreTurnEnvironment::list_messages(
    const std::string& organisation_id, const std::string& conversation_id) {
  auto rows = options_.stores.conversation_store->list_messages(organisation_id, conversation_id);
  if (!rows) return fail(area_error_of(rows.error()));
  return std::move(*rows);
}

Result<std::optional<store::ConversationRecord>, AreaError> StoreTurnEnvironment::get_conversation(
    const std::string& organisation_id, const std::string& conversation_id) {
  auto conversation = options_.stores.conversation_store->get_conversation(organisation_id, conversation_id);
  if (!conversation) return fail(area_error_of(conversation.error()));
  return std::move(*conversation);
}

Result<EffectiveAiSettings, AreaError> StoreTurnEnvironment::effective_ai_settings(const std::string& organisation_id) {
  const keys::AiSettingsSource source{*options_.stores.ai_settings_store, options_.ai_settings,
                                      options_.local_organisation, *options_.clock};
  auto settings = keys::effective_ai_settings(source, organisation_id);
  if (!settings) return fail(area_error_of(settings.error()));
  EffectiveAiSettings effective;
  effective.models = settings->allowed_models;
  for (const auto provider : settings->disallowed_providers)
    effective.disallowed_providers.push_back(static_cast<AgentProvider>(provider));
  effective.eu_only = settings->eu_only;
  return effective;
}

bool StoreTurnEnvironment::eu_only_required(const std::string& organisation_id) {
  // The Local organisation has no AI settings of its own: a read that cannot answer counts as EU-only.
  if (options_.local_organisation) return true;
  const keys::AiSettingsSource source{*options_.stores.ai_settings_store, options_.ai_settings, false, *options_.clock};
  return keys::eu_only_processing(source, organisation_id);
}

Result<bool, AreaError> StoreTurnEnvironment::release_gate_open() {
  if (!options_.release_gate) return false;
  auto open = options_.release_gate->release_gate_open();
  if (!open) return fail(area_error_of(open.error()));
  return *open;
}

Result<std::optional<std::string>, std::string> StoreTurnEnvironment::user_display_name(
    const std::string& organisation_id, const std::string& user_id) {
  auto user = options_.stores.user_store->get_user(organisation_id, user_id);
  if (!user) return fail(user.error().message());
  if (!*user) return std::optional<std::string>{};
  return std::optional<std::string>((*user)->display_name);
}

Result<CustomAgent, AreaError> StoreTurnEnvironment::resolve_custom_agent(const std::string&, const std::string&,
                                                                          const std::string& agent_id,
                                                                          const std::string&) {
  return fail(AreaError{"invalid_agent", fmt::format("agent {} is not active in this space", agent_id), 422});
}

Result<std::optional<FlowStepContext>, AreaError> StoreTurnEnvironment::flow_step_context(
    const std::string& organisation_id, const jobs::TriggerRef& trigger) {
  if (!options_.flow_steps) return std::optional<FlowStepContext>{};
  return build_flow_step_context(*options_.flow_steps, organisation_id, trigger);
}

Result<std::optional<ChannelView>, AreaError> StoreTurnEnvironment::get_channel(const std::string& organisation_id,
                                                                                const std::string& space_id,
                                                                                const std::string& channel_id) {
  auto channel = options_.stores.channel_store->get_channel(organisation_id, channel_id);
  if (!channel) return fail(area_error_of(channel.error()));
  if (!*channel || (*channel)->workspace_id != space_id) return std::optional<ChannelView>{};
  const auto& record = **channel;
  return std::optional<ChannelView>(
      ChannelView{record.name, record.purpose, record.default_agent, record.pinned_file_ids, record.binding_id});
}

Result<ResolvedFile, AreaError> StoreTurnEnvironment::resolve_agent_file(const std::string&, const std::string&,
                                                                         const std::string& reference) {
  return fail(not_found(reference + " not found"));
}

Result<std::optional<AskView>, AreaError> StoreTurnEnvironment::get_ask(const std::string& organisation_id,
                                                                        const std::string& ask_id) {
  auto ask = options_.stores.ask_store->get_ask(organisation_id, ask_id);
  if (!ask) return fail(area_error_of(ask.error()));
  if (!*ask) return std::optional<AskView>{};
  const store::AskRecord& record = **ask;
  AskView view;
  view.id = record.id;
  view.kind = static_cast<AskKind>(record.kind);
  view.state = static_cast<AskState>(record.status);
  if (record.decision) view.approved = *record.decision == store::AskDecision::kApproved;
  if (record.resolved_by && record.resolved_by->type == store::ActorType::kUser) view.resolved_by = record.resolved_by->id;
  view.answer = record.answer;
  return std::optional<AskView>(std::move(view));
}

std::shared_ptr<AskToolRunner> StoreTurnEnvironment::ask_tools(const store::ConversationRecord&, const std::string&,
                                                               const std::string&) {
  return nullptr;  // no ask executor yet
}

SpaceOffer StoreTurnEnvironment::space_offer(const store::ConversationRecord&, const std::vector<std::string>&,
                                             const std::optional<std::vector<std::string>>&, const std::string&, bool) {
  return {};
}

bool StoreTurnEnvironment::channel_bound_to_teams(const store::ConversationRecord&) { return false; }

TurnTools StoreTurnEnvironment::tool_executors(const store::ConversationRecord&) { return TurnTools{}; }

void StoreTurnEnvironment::publish_run_event(const std::string&, const std::string&, const std::string&,
                                             std::string_view) {}

void StoreTurnEnvironment::record_conversation_turn(const store::JobRecord& job, store::JobStatus status) {
  if (!job.organisation_id || !job.resource_id) return;
  auto conversation = options_.stores.conversation_store->get_conversation(*job.organisation_id, *job.resource_id);
  if (!conversation || !*conversation) return;
  store::TurnRecord turn;
  turn.organisation_id = *job.organisation_id;
  turn.conversation_id = *job.resource_id;
  turn.workspace_id = (*conversation)->workspace_id.value_or("");
  turn.job_id = job.id;
  turn.channel_id = (*conversation)->channel_id;
  turn.created_at = job.created_at;
  turn.status = status;
  if (status != store::JobStatus::kQueued && status != store::JobStatus::kRunning) turn.finished_at = options_.clock->now();
  if (auto put = options_.stores.turn_store->put_turn(turn); !put)
    spdlog::warn("recording the turn of {} failed: {}", job.id, put.error().message());
}

Result<void, AreaError> StoreTurnEnvironment::settle_conversation_queue(const std::string& organisation_id,
                                                                        const std::string& conversation_id,
                                                                        const std::string& run_id,
                                                                        std::optional<QueueFailure>) {
  // Without a queue of waiting messages, handing the queue on frees the conversation for the next run.
  auto released = options_.stores.conversation_store->delete_conversation_run(organisation_id, conversation_id, run_id);
  if (!released) return fail(area_error_of(released.error()));
  return {};
}

void StoreTurnEnvironment::enqueue_queue_advance(const std::string& organisation_id, const std::string& conversation_id,
                                                 const std::string& run_id, std::optional<QueueFailure> failure) {
  if (!options_.jobs) return;
  bj::object payload{{"organisation_id", organisation_id},
                     {"conversation_id", conversation_id},
                     {"run_id", run_id},
                     {"failure", nullptr}};
  if (failure) payload["failure"] = jobs::queue_pause_reason_name(*failure);
  jobs::EnqueueOptions options;
  options.idempotency_key = "queue-advance:" + run_id;
  options.organisation_id = organisation_id;
  options.resource_id = conversation_id;
  if (auto queued = jobs::enqueue_job(*options_.jobs, "conversation.queue_advance", std::move(payload), options); !queued)
    spdlog::warn("queueing the queue advance of run {} failed: {}", run_id, queued.error().message);
}

void StoreTurnEnvironment::report_trigger_step(const std::string& organisation_id, const jobs::TriggerRef& trigger,
                                               bool succeeded, std::string_view failure_code,
                                               const std::string& conversation_id) {
  events::PayloadMessage<events::PayloadKind::trigger_step_finished> message;
  message.set_trigger_id(trigger.trigger_id);
  message.mutable_fired_at()->set_seconds(trigger.fired_at.unix_seconds());
  message.set_workflow_run_id(trigger.run_id);
  message.set_step_id(trigger.step_id);
  message.set_status(succeeded ? "succeeded" : "failed");
  message.set_failure_code(std::string(failure_code));
  message.set_conversation_id(conversation_id);
  // The trigger's space comes from the trigger store, which keeps no triggers yet: no space.
  auto event = events::build_event_envelope(std::nullopt, organisation_id, std::nullopt,
                                            events::Payload::of<events::PayloadKind::trigger_step_finished>(std::move(message)));
  const store::OutboxEvent batch[] = {std::move(event)};
  (void)options_.stores.outbox_store->append_outbox(batch);
}

Result<std::optional<std::pair<std::string, std::string>>, std::string> StoreTurnEnvironment::newest_job_of(
    const std::string& conversation_id) {
  auto jobs = options_.stores.job_store->list_jobs_for_resource(conversation_id, 1);
  if (!jobs) return fail(jobs.error().message());
  if (jobs->empty()) return std::optional<std::pair<std::string, std::string>>{};
  return std::optional<std::pair<std::string, std::string>>(std::pair{jobs->front().id, jobs->front().job_type});
}

Result<void, std::string> StoreTurnEnvironment::delete_conversation_run(const std::string& organisation_id,
                                                                        const std::string& conversation_id,
                                                                        const std::string& run_id) {
  auto deleted = options_.stores.conversation_store->delete_conversation_run(organisation_id, conversation_id, run_id);
  if (!deleted) return fail(deleted.error().message());
  return {};
}

}  // namespace ruk::agent
