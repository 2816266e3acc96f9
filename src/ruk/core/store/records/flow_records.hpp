// What the flow store keeps: flows, their activations and due entries, version holds, pending
// activations, capabilities, runs with their steps and event logs, test run claims, code summaries,
// timers, run slots and queues, notices, trigger bookkeeping, flow state, space queues and file
// write marks. Value types.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "ruk/base/time.hpp"

namespace ruk::store {

struct FlowRecord {
  std::string organisation_id;
  std::string id;  // the flow file's id
  std::string workspace_id;
  std::string file_id;
  std::string name;
  bool active = false;
  bool blocked_by_org_admin = false;
  std::int64_t generation = 0;
  std::optional<std::string> active_version_id;
  std::optional<std::string> activated_by;
  std::optional<Instant> activated_at;
  Instant updated_at;
  std::uint64_t revision = 0;  // the domain writes the next value; guarded writes compare it
  friend bool operator==(const FlowRecord&, const FlowRecord&) = default;
};

struct FlowActivationRecord {
  std::string organisation_id;
  std::string workflow_id;
  std::int64_t generation = 0;
  std::string state;
  std::string settings_json;  // the activation's settings with its trigger definitions
  std::set<std::string> version_ids;
  std::optional<Instant> next_run_at;  // due while set and not suspended
  bool suspended = false;
  Instant created_at;
  friend bool operator==(const FlowActivationRecord&, const FlowActivationRecord&) = default;
};

// An activation's entry in the due index; sorts by bucket first so each share reads on its own.
struct ActivationDue {
  std::int32_t bucket = 0;  // of the flow's id
  Instant due_at;
  std::string organisation_id;
  std::string workflow_id;
  std::int64_t generation = 0;
  friend auto operator<=>(const ActivationDue&, const ActivationDue&) = default;
};

// Who holds one version of a file against its erasure.
struct VersionHolds {
  std::set<std::string> holders;  // "run:<id>:history", "new:<version id>", ...
  bool erased = false;            // once set, never cleared, and no hold can be added
  friend bool operator==(const VersionHolds&, const VersionHolds&) = default;
};

// An activation in progress.
struct PendingActivation {
  std::string id;
  std::string organisation_id;
  std::string workflow_id;
  std::int64_t generation = 0;
  Instant created_at;
  friend bool operator==(const PendingActivation&, const PendingActivation&) = default;
};

struct CapabilitySet {
  std::set<std::string> capabilities;
  std::uint64_t version = 0;
  friend bool operator==(const CapabilitySet&, const CapabilitySet&) = default;
};

// One flow's capability record; state 3 no longer counts towards the capability set.
struct FlowCapabilities {
  std::string id;
  std::string organisation_id;
  std::string workflow_id;
  std::optional<std::string> version_id;
  std::int64_t generation = 0;
  std::set<std::string> capabilities;
  std::uint8_t state = 0;
  friend bool operator==(const FlowCapabilities&, const FlowCapabilities&) = default;
};

inline constexpr std::uint8_t kCapabilitiesRetired = 3;

struct FlowRunRecord {
  std::string organisation_id;
  std::string id;
  std::string workflow_id;
  std::string workspace_id;
  std::string version_id;
  std::string label;
  std::uint8_t status = 0;
  std::uint8_t kind = 0;
  std::string inputs_json = "{}";
  std::optional<std::string> failure;
  Instant created_at;
  Instant expires_at;  // gone for reads from this instant on
  std::optional<Instant> finished_at;
  std::uint64_t revision = 0;
  friend bool operator==(const FlowRunRecord&, const FlowRunRecord&) = default;
};

struct FlowRunSummary {
  std::string id;
  Instant created_at;
  std::uint8_t status = 0;
  std::uint8_t kind = 0;
  std::string label;
  friend bool operator==(const FlowRunSummary&, const FlowRunSummary&) = default;
};

struct StepLease {
  std::string holder;
  std::uint64_t lease_count = 0;
  friend bool operator==(const StepLease&, const StepLease&) = default;
};

struct FlowStepRecord {
  std::string organisation_id;
  std::string run_id;
  std::string step_id;
  std::int32_t iteration = 0;
  std::uint8_t status = 0;
  std::optional<StepLease> lease;
  std::uint32_t epoch = 0;
  std::optional<std::string> output_json;
  std::optional<std::string> error;
  std::optional<Instant> started_at;
  std::optional<Instant> finished_at;
  friend bool operator==(const FlowStepRecord&, const FlowStepRecord&) = default;
};

struct FlowRunEvent {
  std::uint64_t sequence = 0;  // from 1, gapless within the run's log
  std::string event_type;
  std::string payload_json;
  Instant recorded_at;
  friend bool operator==(const FlowRunEvent&, const FlowRunEvent&) = default;
};

struct CodeSummaryRecord {
  std::string organisation_id;
  std::string file_id;
  std::string version_id;
  std::string status;
  std::optional<std::string> summary;
  std::optional<std::string> model;
  Instant created_at;
  friend bool operator==(const CodeSummaryRecord&, const CodeSummaryRecord&) = default;
};

// A step due to be looked at again; the caller computes the bucket.
struct StepTimer {
  std::int32_t bucket = 0;
  Instant due_at;
  std::string organisation_id;
  std::string run_id;
  std::string step_id;
  std::int32_t iteration = 0;
  friend auto operator<=>(const StepTimer&, const StepTimer&) = default;
};

struct RunTimer {
  std::int32_t bucket = 0;
  Instant due_at;
  std::string organisation_id;
  std::string run_id;
  std::string target;
  std::uint8_t kind = 0;
  friend auto operator<=>(const RunTimer&, const RunTimer&) = default;
};

struct Reservation {
  std::optional<std::string> value;  // none until set
  bool reserved = false;             // by this call
  friend bool operator==(const Reservation&, const Reservation&) = default;
};

// The runs of a flow that hold a slot, under compare-and-set on `version`.
struct RunSlots {
  std::set<std::string> run_ids;
  std::uint64_t version = 0;
  friend bool operator==(const RunSlots&, const RunSlots&) = default;
};

// A run waiting for a slot: the longest waiting first, ties by id.
struct QueuedRun {
  Instant queued_at;
  std::string run_id;
  friend auto operator<=>(const QueuedRun&, const QueuedRun&) = default;
};

struct NoticeReference {
  std::string text;
  std::int64_t number = 0;
  friend bool operator==(const NoticeReference&, const NoticeReference&) = default;
};

inline constexpr std::uint8_t kFlowNoticeFinal = 2;

// A notice about a run's outcome posted into a conversation; state 2 is final.
struct FlowNoticeRecord {
  std::string organisation_id;
  std::string notice_key;
  std::string conversation_id;
  std::string summary;
  std::optional<NoticeReference> reference;
  std::uint64_t revision = 0;
  std::uint8_t state = 0;
  friend bool operator==(const FlowNoticeRecord&, const FlowNoticeRecord&) = default;
};

// Bookkeeping of the trigger code under (organisation, trigger, scope, item).
struct TriggerEntry {
  std::string organisation_id;
  std::string trigger_id;
  std::string scope;
  std::string item;
  std::string value;
  std::int64_t count = 0;
  std::int32_t sequence = 0;
  std::uint8_t state = 0;
  friend bool operator==(const TriggerEntry&, const TriggerEntry&) = default;
};

struct FlowStateItem {
  std::string key;
  std::string value_json;
  std::string run_id;
  std::string step_id;
  Instant updated_at;
  friend bool operator==(const FlowStateItem&, const FlowStateItem&) = default;
};

// One key of a state write: a value, or none to delete the key.
struct FlowStateWrite {
  std::string key;
  std::optional<std::string> value_json;
};

struct FlowStateWriter {
  std::string run_id;
  std::string step_id;
};

// An entry of a space's queue, earliest `at` first.
struct SpaceQueueEntry {
  std::string organisation_id;
  std::string workspace_id;
  std::string kind;
  std::string item_id;
  Instant at;
  std::uint32_t attempts = 0;
  friend bool operator==(const SpaceQueueEntry&, const SpaceQueueEntry&) = default;
};

// Left by a file write made while the task's context carried a text.
struct FileWriteMark {
  std::string organisation_id;
  std::string workspace_id;
  std::string writer;   // with the two above, the mark's group
  std::string context;  // the context text of the write
  std::string target;
  std::optional<std::string> detail;  // an absent detail and an empty one share a key
  Instant written_at;
  friend bool operator==(const FileWriteMark&, const FileWriteMark&) = default;
};

}  // namespace ruk::store
