// The flow area of the memory store's state: flows, activations and their due index, version holds,
// pending activations, capabilities, runs with steps and event logs, test run claims, code
// summaries, timers, reservations, run slots and queues, notices, trigger bookkeeping, flows'
// persistent state, space queues and file write marks. Guarded by the store's mutex.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>

#include "ruk/base/time.hpp"
#include "ruk/core/store/records/flow_records.hpp"

namespace ruk::store::memory {

using OrgKey = std::pair<std::string, std::string>;                        // (organisation, id)
using TripleKey = std::tuple<std::string, std::string, std::string>;

struct StoredPendingActivation {
  PendingActivation record;
  Instant expires_at;  // gone for listings from this instant on
};

struct TestRunClaim {
  std::string holder;
  Instant expires_at;  // free from this instant on
};

struct RunEventLog {
  std::map<std::uint64_t, FlowRunEvent> entries;  // by sequence
  Instant expires_at;                             // readable while now is earlier
};

// One key of a flow's persistent state: its latest write, or the mark of its deletion.
struct FlowStateEntry {
  Instant stamp;                   // the instant of the write that produced it
  std::optional<std::string> key;  // none for a deleted key
  std::string run_id;
  std::string step_id;
  std::string value_json;
};

struct StoredFlowState {
  std::map<std::string, FlowStateEntry> entries;
  std::optional<Instant> cleared_through;  // the latest instant cleared
};

struct FlowAreaState {
  std::map<OrgKey, FlowRecord> flows;
  std::map<std::tuple<std::string, std::string, std::int64_t>, FlowActivationRecord> activations;
  std::set<ActivationDue> activation_due;
  std::map<TripleKey, VersionHolds> version_holds;  // (organisation, file, version)
  std::map<std::string, StoredPendingActivation> pending_activations;
  CapabilitySet capability_set;
  std::map<std::string, FlowCapabilities> capabilities;
  std::map<OrgKey, FlowRunRecord> runs;
  std::map<OrgKey, std::map<std::pair<std::string, std::int32_t>, FlowStepRecord>> run_steps;  // run -> (step, iteration)
  std::map<OrgKey, RunEventLog> run_events;
  std::map<TripleKey, TestRunClaim> test_run_claims;    // (organisation, flow, user)
  std::map<TripleKey, CodeSummaryRecord> code_summaries;  // (organisation, file, version)
  std::set<StepTimer> step_timers;
  std::set<RunTimer> run_timers;
  std::map<OrgKey, std::optional<std::string>> reservations;  // (organisation, reservation key)
  std::map<OrgKey, RunSlots> run_slots;                       // (organisation, flow)
  std::map<OrgKey, std::set<QueuedRun>> run_queues;           // (organisation, flow)
  std::map<OrgKey, FlowNoticeRecord> notices;                 // (organisation, notice key)
  std::map<std::tuple<std::string, std::string, std::string, std::string>, TriggerEntry> trigger_entries;
  std::set<std::pair<std::string, std::string>> markers;
  std::map<TripleKey, Instant> cooldowns;                                   // (organisation, trigger, key)
  std::map<std::tuple<std::string, std::string, Instant>, std::uint64_t> hourly_counts;  // (organisation, trigger, hour)
  std::map<OrgKey, StoredFlowState> flow_states;                            // (organisation, flow)
  std::map<OrgKey, std::map<std::tuple<Instant, std::string, std::string>, SpaceQueueEntry>> space_queues;
  std::map<TripleKey, std::map<OrgKey, FileWriteMark>> write_marks;  // group -> (context, detail)
};

}  // namespace ruk::store::memory
