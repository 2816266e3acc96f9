#include "ruk/core/conversations/conversation_runs.hpp"

#include <spdlog/spdlog.h>

#include "ruk/base/ids.hpp"
#include "ruk/core/conversations/author_defaults.hpp"
#include "ruk/core/conversations/conversation_access.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/job_store.hpp"
#include "ruk/core/store/turn_store.hpp"

namespace ruk::conversations {
namespace {

ConversationError still_answering_error() {
  return ConversationError::refusal(409, "run_in_progress",
                                    "the assistant is still answering in this chat; wait for its reply or stop it");
}

ConversationError agent_unavailable_error() {
  return ConversationError::refusal(503, "agent_unavailable", "the assistant is unavailable right now, try again shortly");
}

// Whether the enqueue failed on a store failure the store marks as permanent.
bool permanent_store_failure(const jobs::EnqueueError& error) {
  return error.store_error && !error.store_error->is_conflict() && !error.store_error->is_transient();
}

void record_new_turn(const ConversationServices& services, const store::ConversationRecord& conversation,
                     const std::string& job_id, Instant created_at) {
  if (!conversation.workspace_id || !services.stores.turn_store) return;
  store::TurnRecord turn;
  turn.organisation_id = conversation.organisation_id;
  turn.conversation_id = conversation.id;
  turn.workspace_id = *conversation.workspace_id;
  turn.job_id = job_id;
  turn.channel_id = conversation.channel_id;
  turn.created_at = created_at;
  // Bookkeeping beside the turn: its failure never fails the turn.
  if (auto put = services.stores.turn_store->put_turn(turn); !put) {
    spdlog::warn("conversation {}: turn record of job {} not written: {}", conversation.id, job_id,
                 put.error().message());
  }
}

}  // namespace

RunClaim::RunClaim(std::shared_ptr<store::ConversationStore> conversations, std::string organisation_id,
                   std::string conversation_id, std::string run_id, bool own)
    : conversations_(std::move(conversations)),
      organisation_id_(std::move(organisation_id)),
      conversation_id_(std::move(conversation_id)),
      run_id_(std::move(run_id)),
      own_(own) {}

RunClaim::RunClaim(RunClaim&& other) noexcept
    : conversations_(std::move(other.conversations_)),
      organisation_id_(std::move(other.organisation_id_)),
      conversation_id_(std::move(other.conversation_id_)),
      run_id_(std::move(other.run_id_)),
      own_(other.own_),
      active_(other.active_) {
  other.active_ = false;
}

RunClaim::~RunClaim() {
  if (!active_ || !own_) return;
  if (auto released = release(); !released) {
    spdlog::warn("conversation {}: run claim {} not released: {}", conversation_id_, run_id_, released.error().text());
  }
}

ConversationResult<void> RunClaim::release() {
  if (!active_ || !own_) return {};
  active_ = false;
  return from_store(conversations_->delete_conversation_run(organisation_id_, conversation_id_, run_id_));
}

ConversationResult<bool> is_run_claim_stale(const ConversationServices& services, const store::StoredClaim& claim) {
  const Instant now = services.now();
  auto job = RUK_TRY(from_store(services.stores.job_store->get_job(claim.run_id)));
  if (!job) return now.since(claim.claimed_at) > kClaimWithoutJobStale;
  switch (job->status) {
    case store::JobStatus::kQueued:
      return false;
    case store::JobStatus::kRunning: {
      const std::optional<Instant> alive = job->heartbeat_at ? job->heartbeat_at : job->started_at;
      if (!alive) return true;
      if (*alive > now) return false;
      return now.since(*alive) > kSilentRunStale;
    }
    default:
      return true;
  }
}

ConversationResult<RunClaim> wait_for_run_to_finish(const ConversationServices& services,
                                                    const store::ConversationRecord& conversation,
                                                    const std::string& run_id,
                                                    const std::optional<std::string>& client_message_id) {
  auto& conversations = *services.stores.conversation_store;
  const auto deadline = services.pacing.now() + kRunWaitLimit;
  while (true) {
    const store::StoredClaim claim{run_id, client_message_id, services.now()};
    auto holder =
        RUK_TRY(from_store(conversations.claim_conversation_run(conversation.organisation_id, conversation.id, claim)));
    if (!holder) {
      return RunClaim(services.stores.conversation_store, conversation.organisation_id, conversation.id, run_id, true);
    }
    if (client_message_id && holder->client_message_id == client_message_id) {
      return RunClaim(services.stores.conversation_store, conversation.organisation_id, conversation.id,
                      holder->run_id, false);
    }
    if (RUK_TRY(is_run_claim_stale(services, *holder))) {
      RUK_CHECK(from_store(
          conversations.release_conversation_claim(conversation.organisation_id, conversation.id, *holder)));
      continue;
    }
    if (services.pacing.now() >= deadline) return fail(still_answering_error());
    if (!services.pacing.sleep(kRunCheckInterval, services.stop)) return fail(still_answering_error());
  }
}

ConversationResult<void> confirm_conversation_run(const ConversationServices& services,
                                                  const store::ConversationRecord& conversation,
                                                  const std::string& run_id) {
  const bool held = RUK_TRY(from_store(
      services.stores.conversation_store->renew_conversation_run(conversation.organisation_id, conversation.id, run_id)));
  if (!held) {
    return fail(ConversationError::refusal(409, "run_in_progress",
                                           "the assistant is already answering another message in this chat"));
  }
  return {};
}

ConversationResult<void> release_conversation_run(const ConversationServices& services,
                                                  const store::ConversationRecord& conversation,
                                                  const std::string& run_id) {
  return from_store(
      services.stores.conversation_store->delete_conversation_run(conversation.organisation_id, conversation.id, run_id));
}

ConversationResult<QueuedTurn> queue_agent_turn(const ConversationServices& services, const Caller& caller,
                                                const store::ConversationRecord& conversation,
                                                const TurnRequest& request) {
  const bool shared_sources_only = request.force_shared_sources_only || RUK_TRY(release_gate_open(services));

  std::optional<std::string> agent = request.agent_id;
  if (agent == kBuiltInAgentId) agent.reset();
  if (!agent) agent = conversation.agent_id;
  const std::string_view kind = agent ? kWorkspaceAgentTurnKind : kAgentTurnKind;

  jobs::AgentTurnPayload payload;
  payload.organisation_id = caller.organisation_id();
  payload.user_id = caller.user_id();
  payload.conversation_id = conversation.id;
  payload.model = request.model;
  payload.context = request.context.value_or(jobs::MessageContext{});
  payload.principal_type = caller.service_identity ? jobs::PrincipalType::kServiceIdentity : jobs::PrincipalType::kUser;
  payload.api_key_id = caller.api_key_id;
  payload.trigger = request.trigger;
  payload.shared_sources_only = shared_sources_only;
  payload.agent_id = request.agent_id;
  payload.in_reply_to = request.in_reply_to;
  payload.resume_ask_id = request.resume_ask_id;

  auto release_claim = [&] {
    if (!request.run_id) return;
    if (auto released = release_conversation_run(services, conversation, *request.run_id); !released) {
      spdlog::warn("conversation {}: run claim {} not released: {}", conversation.id, *request.run_id,
                   released.error().text());
    }
  };
  if (!services.jobs) {
    release_claim();
    return fail(agent_unavailable_error());
  }

  jobs::EnqueueOptions options;
  options.id = request.run_id.value_or(new_uuid_v7_string());
  options.idempotency_key = request.dedupe_key;
  options.organisation_id = caller.organisation_id();
  options.created_by = caller.user_id();
  options.resource_id = conversation.id;
  options.max_attempts = 1;
  options.timeout = kTurnTimeLimit;
  auto enqueued = jobs::enqueue_job(*services.jobs, kind, jobs::to_json(payload), options);
  if (!enqueued) {
    release_claim();
    if (permanent_store_failure(enqueued.error())) return fail(ConversationError::internal(enqueued.error().message));
    spdlog::warn("conversation {}: turn not queued: {}", conversation.id, enqueued.error().message);
    return fail(agent_unavailable_error());
  }
  if (!enqueued->existing) record_new_turn(services, conversation, enqueued->id, enqueued->created_at.value_or(services.now()));
  return QueuedTurn{enqueued->id, enqueued->existing};
}

void advance_conversation_queue_quietly(const ConversationServices& services,
                                        const store::ConversationRecord& conversation) {
  if (auto advanced = services.neighbours->advance_conversation_queue(services, conversation); !advanced) {
    spdlog::debug("conversation {}: queue not advanced: {}", conversation.id, advanced.error().text());
  }
}

}  // namespace ruk::conversations
