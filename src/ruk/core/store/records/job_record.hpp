// The stored background job. Value types. JSON-valued fields hold compact JSON text so that this
// header stays free of the JSON library; parse them with ruk::json::parse where needed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ruk/base/json_record.hpp"
#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class JobStatus { kQueued, kRunning, kSucceeded, kFailed, kCancelled, kDead };
RUK_STORE_ENUM_WORDS(JobStatus, std::string_view("queued"), std::string_view("running"),
                     std::string_view("succeeded"), std::string_view("failed"),
                     std::string_view("cancelled"), std::string_view("dead"));

[[nodiscard]] constexpr bool is_terminal(JobStatus s) { return s >= JobStatus::kSucceeded; }

enum class JobPriority { kNormal, kHigh };
RUK_STORE_ENUM_WORDS(JobPriority, std::string_view("normal"), std::string_view("high"));

// Why a job failed: "timeout", "panicked", "interrupted", "max_deliveries", ...
struct JobFailure {
  std::string code;
  std::string message;
  friend bool operator==(const JobFailure&, const JobFailure&) = default;
};
RUK_DESCRIBE_RECORD(JobFailure, code, message);

struct JobRecord {
  std::string id;
  std::string job_type;  // dotted lower-case kind such as "agent.turn"
  std::optional<std::string> organisation_id;
  std::optional<std::string> created_by;
  std::optional<std::string> resource_id;
  JobStatus status = JobStatus::kQueued;
  std::int64_t attempts = 0;      // stored within the signed 32-bit range
  std::int64_t max_attempts = 0;  // stored within the signed 32-bit range
  JobPriority priority = JobPriority::kNormal;
  std::string payload = "null";           // JSON text (any value)
  std::optional<std::string> progress;    // JSON text; a stored null reads as absent
  std::optional<std::string> result;      // JSON text; a stored null reads as absent
  std::optional<JobFailure> error;
  std::optional<std::string> idempotency_key;
  bool cancel_requested = false;
  std::uint64_t timeout_ms = 0;
  Instant created_at;
  std::optional<Instant> not_before;
  std::optional<Instant> started_at;
  std::optional<Instant> heartbeat_at;
  std::optional<Instant> finished_at;
  std::optional<std::string> attempt_token;
  std::optional<std::string> run_token;
  friend bool operator==(const JobRecord&, const JobRecord&) = default;
};
RUK_DESCRIBE_RECORD(JobRecord, id, job_type, organisation_id, created_by, resource_id, status, attempts, max_attempts,
                    priority, payload, progress, result, error, idempotency_key, cancel_requested, timeout_ms,
                    created_at, not_before, started_at, heartbeat_at, finished_at, attempt_token, run_token);
constexpr auto json_field_forms(const JobRecord*) {
  return std::tuple{json::field(&JobRecord::attempts, json::Shape::kInt32),
                    json::field(&JobRecord::max_attempts, json::Shape::kInt32),
                    json::field(&JobRecord::payload, json::Shape::kJsonText),
                    json::field(&JobRecord::progress, json::Shape::kJsonText),
                    json::field(&JobRecord::result, json::Shape::kJsonText)};
}

}  // namespace ruk::store
