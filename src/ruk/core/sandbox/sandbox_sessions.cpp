#include "ruk/core/sandbox/sandbox_sessions.hpp"

#include <boost/json/object.hpp>
#include <spdlog/spdlog.h>

#include "ruk/base/ids.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/events/outbox_builder.hpp"
#include "ruk/core/events/payload.hpp"
#include "ruk/core/events/payload_messages.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/store/sandbox_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "ruk/events/v1/apps.pb.h"

namespace ruk::sandbox {
namespace {

int hex_value(char c) { return c <= '9' ? c - '0' : c - 'a' + 10; }

std::chrono::nanoseconds lifetime_of(std::chrono::seconds lifetime) {
  constexpr auto kMaxSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000;
  if (lifetime.count() < 0 || lifetime.count() > kMaxSeconds) lifetime = kDefaultSessionLifetime;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(lifetime);
}

boost::json::object job_payload(const store::SandboxSessionRecord& session, const SessionCaller& caller) {
  boost::json::object payload;
  payload["organisation_id"] = session.organisation_id;
  payload["workspace_id"] = session.workspace_id;
  payload["conversation_id"] = session.conversation_id;
  payload["principal_id"] = session.principal_id;
  payload["session_id"] = session.session_id;
  payload["generation"] = session.generation;
  payload["principal_type"] = caller.principal_type;
  if (caller.api_key_id) {
    payload["api_key_id"] = *caller.api_key_id;
  } else {
    payload["api_key_id"] = nullptr;
  }
  return payload;
}

// Stops another principal's live session: its job is cancelled and awaited, and the record is
// written back stopped, so that the caller's own session can follow it.
SandboxResult<void> take_over(const SessionServices& services, store::SandboxSessionRecord session) {
  if (services.jobs == nullptr) return fail(sandbox_unavailable_error("the job queue isn't configured"));
  if (auto cancelled = jobs::cancel_job(*services.jobs, session.job_id); !cancelled) {
    if (const auto* s = std::get_if<store::StoreError>(&cancelled.error().cause)) return fail(SandboxError::from_store(*s));
    spdlog::warn("cancelling the sandbox session job {}: {}", session.job_id, cancelled.error().message());
  }
  if (services.await_job_end) services.await_job_end(session.job_id);
  session.state = "stopped";
  session.reason = "principal_changed";
  return from_store(services.sessions.put_sandbox_session(session, {}));
}

SandboxResult<store::SandboxSessionRecord> start_session(const SessionServices& services, const SessionCaller& caller,
                                                         const std::string& organisation_id,
                                                         const std::string& workspace_id,
                                                         const std::string& conversation_id,
                                                         const std::optional<AgentSandboxNeeds>& needs,
                                                         const std::optional<store::SandboxSessionRecord>& previous,
                                                         Instant now) {
  const SandboxLimits limits = resolve_sandbox_limits(services.jobs, services.sizes, services.limits);
  if (limits.max_concurrent_sessions == 0) return fail(sandbox_busy_error(BusyKind::kSession, 0));
  if (services.jobs == nullptr) return fail(sandbox_unavailable_error("the job queue isn't configured"));
  if (needs && needs->environment)
    RUK_CHECK(resolve_sandbox_environment(services.environment_settings, services.environments, organisation_id,
                                          workspace_id, *needs->environment));
  if (needs && needs->size) RUK_CHECK(resolve_run_size(services.jobs, services.sizes, *needs->size));

  const std::int32_t generation = previous ? previous->generation + 1 : 1;
  const std::string seed = previous ? previous->session_id : first_session_seed(now);
  store::SandboxSessionRecord session;
  session.organisation_id = organisation_id;
  session.conversation_id = conversation_id;
  session.session_id = derive_session_id(conversation_id, caller.principal_id, generation, seed);
  session.workspace_id = workspace_id;
  session.principal_id = caller.principal_id;
  session.job_id = session.session_id;
  session.state = "starting";
  if (needs) {
    session.environment = needs->environment;
    session.size = needs->size;
  }
  session.created_at = session.updated_at = now.truncated_to_millis();
  session.expires_at = session.created_at.plus(lifetime_of(services.lifetime));
  session.generation = generation;

  events::PayloadMessage<events::PayloadKind::sandbox_session_started> started;
  started.set_session_id(session.session_id);
  started.set_conversation_id(conversation_id);
  started.set_generation(generation);
  const store::OutboxEvent event = events::build_event_envelope_at(
      caller.principal_id, organisation_id, workspace_id,
      events::Payload::of<events::PayloadKind::sandbox_session_started>(std::move(started)), session.created_at);
  RUK_CHECK(from_store(services.sessions.put_sandbox_session(session, std::span(&event, 1))));

  const bool agent_session = needs && (needs->environment || needs->size);
  jobs::EnqueueOptions options;
  options.id = session.session_id;
  options.idempotency_key = session.session_id;
  options.organisation_id = organisation_id;
  options.created_by = caller.principal_id;
  options.resource_id = conversation_id;
  auto queued = jobs::enqueue_job(*services.jobs, agent_session ? "sandbox.agent_session" : "sandbox.session",
                                  job_payload(session, caller), options);
  if (!queued) return fail(SandboxError::internal("the sandbox session couldn't be queued: " + queued.error().message));
  return session;
}

}  // namespace

SessionState parse_session_state(std::string_view text) {
  if (text == "starting") return SessionState::kStarting;
  if (text == "ready") return SessionState::kReady;
  if (text == "stopping") return SessionState::kStopping;
  if (text == "unavailable") return SessionState::kUnavailable;
  return SessionState::kStopped;
}

bool session_is_live(const store::SandboxSessionRecord& session, Instant now) {
  const SessionState state = parse_session_state(session.state);
  return (state == SessionState::kStarting || state == SessionState::kReady) && now < session.expires_at;
}

std::string derive_session_id(std::string_view conversation_id, std::string_view principal_id, std::int64_t generation,
                              std::string_view seed) {
  const std::string hex = sha256_hex(std::string("sandbox-session:") + std::string(conversation_id) + ":" +
                                     std::string(principal_id) + ":" + std::to_string(generation) + ":" +
                                     std::string(seed));
  UuidBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(hex_value(hex[2 * i]) * 16 + hex_value(hex[2 * i + 1]));
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  return uuid_to_string(bytes);
}

std::string first_session_seed(Instant now) { return format_rfc3339(now).substr(0, 10); }

SandboxResult<store::SandboxSessionRecord> ensure_sandbox_session(const SessionServices& services,
                                                                  const SessionCaller& caller,
                                                                  const std::string& organisation_id,
                                                                  const std::string& workspace_id,
                                                                  const std::string& conversation_id,
                                                                  const std::optional<AgentSandboxNeeds>& needs) {
  auto space = RUK_TRY(from_store(services.workspaces.get_workspace(organisation_id, workspace_id)));
  if (!space || space->deletion) return fail(SandboxError::refused(404, "not_found", "space not found"));
  const Instant now = services.clock.now();
  auto session = RUK_TRY(from_store(services.sessions.get_sandbox_session(organisation_id, conversation_id)));
  if (session && session_is_live(*session, now)) {
    if (session->principal_id == caller.principal_id) return std::move(*session);
    RUK_CHECK(take_over(services, *session));
    session = RUK_TRY(from_store(services.sessions.get_sandbox_session(organisation_id, conversation_id)));
    if (session && session_is_live(*session, now) && session->principal_id == caller.principal_id)
      return std::move(*session);
  }
  return start_session(services, caller, organisation_id, workspace_id, conversation_id, needs, session, now);
}

}  // namespace ruk::sandbox
