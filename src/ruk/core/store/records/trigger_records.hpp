// What the trigger store keeps: activated triggers and their due entries, fires and the index of
// fires waiting to be handled, webhook signing secrets, delivery claims, e-mail address claims and
// what a schedule's advance carries. Value types.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/enum_words.hpp"

namespace ruk::store {

enum class TriggerKind : std::uint8_t { kManual, kSchedule, kWebhook, kFile, kChannel, kEmail, kRecord };
RUK_STORE_ENUM_WORDS(TriggerKind, std::string_view("manual"), std::string_view("schedule"),
                     std::string_view("webhook"), std::string_view("file"), std::string_view("channel"),
                     std::string_view("email"), std::string_view("record"));

enum class TriggerStatus : std::uint8_t { kActive = 0, kPaused = 1 };
RUK_STORE_ENUM_WORDS(TriggerStatus, std::string_view("active"), std::string_view("paused"));

enum class PausedReason : std::uint8_t {
  kManual,
  kOrgAdmin,
  kBudget,
  kFailures,
  kIdentityDisabled,
  kTargetMissing,
  kLoopSuspected,
};
RUK_STORE_ENUM_WORDS(PausedReason, std::string_view("manual"), std::string_view("org_admin"),
                     std::string_view("budget"), std::string_view("failures"), std::string_view("identity_disabled"),
                     std::string_view("target_missing"), std::string_view("loop_suspected"));

// Queued and running fires wait to be handled; the others are finished.
enum class FireStatus : std::uint8_t { kQueued, kRunning, kSucceeded, kFailed, kSkipped, kRejected };
RUK_STORE_ENUM_WORDS(FireStatus, std::string_view("queued"), std::string_view("running"),
                     std::string_view("succeeded"), std::string_view("failed"), std::string_view("skipped"),
                     std::string_view("rejected"));

struct LastRun {
  Instant at;
  FireStatus status = FireStatus::kQueued;
  friend bool operator==(const LastRun&, const LastRun&) = default;
};

struct TriggerRecord {
  std::string organisation_id;
  std::string id;
  std::string workflow_id;
  std::string workspace_id;
  std::string version_id;
  std::string key;  // the entry of the flow file's `on:` block
  std::int64_t generation = 0;
  TriggerKind kind = TriggerKind::kManual;
  std::string settings_json = "{}";  // the kind's settings
  TriggerStatus status = TriggerStatus::kActive;
  std::optional<PausedReason> paused_reason;
  std::optional<Instant> next_run_at;  // drives the due index, whatever the status
  std::optional<Instant> last_fired_at;
  std::optional<LastRun> last_run;
  std::uint32_t consecutive_failures = 0;
  Instant updated_at;
  std::uint64_t revision = 0;  // the domain writes the next value; guarded writes compare it
  friend bool operator==(const TriggerRecord&, const TriggerRecord&) = default;
};

// A trigger's entry in the due index, in its sort order: bucket, then due_at, trigger, organisation.
struct TriggerDue {
  std::int32_t bucket = 0;  // of the trigger's id
  Instant due_at;
  std::string trigger_id;
  std::string organisation_id;
  friend auto operator<=>(const TriggerDue&, const TriggerDue&) = default;
};

// One firing of a trigger: a schedule tick, a delivery, a change, an e-mail or a refused firing.
struct TriggerFire {
  std::string organisation_id;
  std::string trigger_id;
  std::string id;
  std::string workspace_id;
  std::string workflow_id;
  Instant at;
  Instant expires_at;  // live while now is earlier
  FireStatus status = FireStatus::kQueued;
  std::optional<std::string> skip_reason;
  std::optional<std::string> failure_code;
  std::optional<std::string> run_id;
  std::optional<std::string> delivery_id;
  std::int64_t attempt = 0;
  std::optional<Instant> started_at;
  std::optional<Instant> finished_at;
  friend bool operator==(const TriggerFire&, const TriggerFire&) = default;
};

// A fire waiting to be handled, in its sort order: bucket, then at, id, organisation, trigger.
struct FireDue {
  std::int32_t bucket = 0;  // of the fire's id
  Instant at;
  std::string id;
  std::string organisation_id;
  std::string trigger_id;
  friend auto operator<=>(const FireDue&, const FireDue&) = default;
};

// One tick of a schedule: move the trigger on from the `next_run_at` the caller saw and record
// the tick's fires.
struct ScheduleAdvance {
  std::string organisation_id;
  std::string trigger_id;
  std::vector<TriggerFire> fires;
  std::optional<Instant> expected_next_run_at;
  std::optional<Instant> next_run_at;
  std::optional<Instant> last_fired_at;
};

struct ScheduleAdvanced {
  std::vector<std::string> fire_ids;  // of the fires recorded, in the given order
  TriggerRecord trigger;
  friend bool operator==(const ScheduleAdvanced&, const ScheduleAdvanced&) = default;
};

struct FireOutcome {
  bool applied = false;
  std::optional<TriggerRecord> trigger;  // as updated, when it still exists
  friend bool operator==(const FireOutcome&, const FireOutcome&) = default;
};

// A signing secret of a webhook trigger, sealed before it reaches the store.
struct TriggerSecret {
  std::string organisation_id;
  std::string trigger_id;
  std::string id;
  std::string sealed_secret;
  std::optional<std::string> rotated_from;
  Instant created_at;
  std::optional<Instant> expires_at;
  friend bool operator==(const TriggerSecret&, const TriggerSecret&) = default;
};

// Who took one webhook delivery ("id:<delivery id>" or "sig:<signature>") and the fire it records.
struct DeliveryClaim {
  std::string holder;
  std::string fire_id;
  Instant received_at;
  friend bool operator==(const DeliveryClaim&, const DeliveryClaim&) = default;
};

struct EmailAddressClaim {
  std::string address;  // compared byte for byte as passed
  std::string organisation_id;
  std::string workspace_id;
  std::string trigger_id;
  friend bool operator==(const EmailAddressClaim&, const EmailAddressClaim&) = default;
};

}  // namespace ruk::store
