#include "ruk/core/store/memory/memory_flow_store.hpp"

#include <algorithm>
#include <vector>

#include "ruk/core/store/due_bucket.hpp"
#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/paging.hpp"
#include "ruk/core/store/memory/state/flow_state.hpp"

namespace ruk::store::memory {

namespace {

auto activation_key(const FlowActivationRecord& a) {
  return std::tuple(a.organisation_id, a.workflow_id, a.generation);
}

// The activation's entry in the due index: present while it has a next run and is not suspended.
std::optional<ActivationDue> due_entry(const FlowActivationRecord& a) {
  if (!a.next_run_at || a.suspended) return std::nullopt;
  return ActivationDue{due_bucket(a.workflow_id), *a.next_run_at, a.organisation_id, a.workflow_id, a.generation};
}

// The entries of one bucket due strictly before `before`, in index order, at most `limit`.
template <class Entry>
std::vector<Entry> due_in_bucket(const std::set<Entry>& index, std::int32_t bucket, Instant before,
                                 std::uint64_t limit) {
  std::vector<Entry> out;
  Entry first{};
  first.bucket = bucket;
  first.due_at = Instant::min();
  for (auto it = index.lower_bound(first); it != index.end() && out.size() < limit; ++it) {
    if (it->bucket != bucket || !(it->due_at < before)) break;  // past the bucket, or not yet due
    out.push_back(*it);
  }
  return out;
}

VersionHolds& holds_of(FlowAreaState& s, const std::string& organisation_id, const std::string& file_id,
                       const std::string& version_id) {
  return s.version_holds[TripleKey{organisation_id, file_id, version_id}];
}

bool same_step_guard(const FlowStepRecord& a, const FlowStepRecord& b) {
  return a.status == b.status && a.lease == b.lease && a.epoch == b.epoch;
}

// A reservation belongs to a run when its key has a first colon followed by the run id and a colon.
bool reservation_of_run(const std::string& reservation_key, const std::string& run_prefix) {
  const auto colon = reservation_key.find(':');
  return colon != std::string::npos && reservation_key.compare(colon + 1, run_prefix.size(), run_prefix) == 0;
}

void remove_run_records(FlowAreaState& s, const std::string& organisation_id, const std::string& run_id) {
  s.run_steps.erase({organisation_id, run_id});
  s.run_events.erase({organisation_id, run_id});
  const std::string run_prefix = run_id + ":";
  for (auto it = s.reservations.lower_bound({organisation_id, ""});
       it != s.reservations.end() && it->first.first == organisation_id;)
    it = reservation_of_run(it->first.second, run_prefix) ? s.reservations.erase(it) : std::next(it);
}

}  // namespace

MemoryFlowStore::MemoryFlowStore(const std::shared_ptr<MemoryStore>& store) : state_(store->area<FlowAreaState>()) {}

// ---- Flows, activations, version holds and pending activations ----

StoreResult<std::optional<FlowRecord>> MemoryFlowStore::get_flow(const std::string& organisation_id,
                                                                 const std::string& id) {
  return state_.locked([&](FlowAreaState& s) { return copy_of(s.flows, OrgKey{organisation_id, id}); });
}

StoreResult<std::vector<FlowRecord>> MemoryFlowStore::list_flows(const std::string& organisation_id) {
  return state_.locked([&](FlowAreaState& s) {
    std::vector<FlowRecord> out;
    for_each_with_prefix(s.flows, std::tie(organisation_id), [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<bool> MemoryFlowStore::create_flow(const FlowRecord& record, std::span<const OutboxEvent> events) {
  return state_.locked([&](FlowAreaState& s, LockedStore& lock) {
    if (!s.flows.try_emplace({record.organisation_id, record.id}, record).second) return false;
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<bool> MemoryFlowStore::update_flow(const FlowRecord& current, const FlowRecord& next,
                                               std::span<const OutboxEvent> events) {
  return state_.locked([&](FlowAreaState& s, LockedStore& lock) {
    auto stored = s.flows.find({current.organisation_id, current.id});
    if (stored == s.flows.end() || stored->second.revision != current.revision) return false;
    stored->second = next;
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<void> MemoryFlowStore::create_activation(const FlowActivationRecord& record,
                                                     std::span<const OutboxEvent> events) {
  return state_.locked([&](FlowAreaState& s, LockedStore& lock) -> StoreResult<void> {
    if (!s.activations.try_emplace(activation_key(record), record).second)
      return fail(StoreError::conflict("flow activation"));
    if (auto due = due_entry(record)) s.activation_due.insert(*due);
    lock.append_outbox(events);
    return {};
  });
}

StoreResult<std::optional<FlowActivationRecord>> MemoryFlowStore::get_activation(const std::string& organisation_id,
                                                                                 const std::string& workflow_id,
                                                                                 std::int64_t generation) {
  return state_.locked(
      [&](FlowAreaState& s) { return copy_of(s.activations, std::tuple(organisation_id, workflow_id, generation)); });
}

StoreResult<std::vector<FlowActivationRecord>> MemoryFlowStore::list_activations(const std::string& organisation_id,
                                                                                 const std::string& workflow_id,
                                                                                 std::uint64_t limit) {
  return state_.locked([&](FlowAreaState& s) {
    std::vector<FlowActivationRecord> out;
    if (limit == 0) return out;
    for_each_with_prefix(s.activations, std::tie(organisation_id, workflow_id), [&](const auto& entry) {
      out.push_back(entry.second);
      return out.size() < limit;
    });
    return out;
  });
}

StoreResult<bool> MemoryFlowStore::update_activation(const FlowActivationRecord& current,
                                                     const FlowActivationRecord& next,
                                                     std::span<const OutboxEvent> events) {
  return state_.locked([&](FlowAreaState& s, LockedStore& lock) {
    auto stored = s.activations.find(activation_key(current));
    if (stored == s.activations.end() || stored->second.suspended != current.suspended ||
        stored->second.next_run_at != current.next_run_at)
      return false;
    if (auto due = due_entry(current)) s.activation_due.erase(*due);
    if (auto due = due_entry(next)) s.activation_due.insert(*due);
    stored->second = next;
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<std::vector<ActivationDue>> MemoryFlowStore::list_due_activations(std::int32_t bucket, Instant before,
                                                                              std::uint64_t limit) {
  return state_.locked([&](FlowAreaState& s) { return due_in_bucket(s.activation_due, bucket, before, limit); });
}

StoreResult<void> MemoryFlowStore::remove_due_activation(const ActivationDue& entry) {
  state_.locked([&](FlowAreaState& s) { s.activation_due.erase(entry); });
  return {};
}

StoreResult<bool> MemoryFlowStore::add_version_hold(const std::string& organisation_id, const std::string& file_id,
                                                    const std::string& version_id, const std::string& holder) {
  return state_.locked([&](FlowAreaState& s) {
    VersionHolds& holds = holds_of(s, organisation_id, file_id, version_id);
    if (holds.erased) return true;
    holds.holders.insert(holder);
    return false;
  });
}

StoreResult<void> MemoryFlowStore::release_version_hold(const std::string& organisation_id, const std::string& file_id,
                                                        const std::string& version_id, const std::string& holder) {
  state_.locked([&](FlowAreaState& s) {
    if (auto it = s.version_holds.find({organisation_id, file_id, version_id}); it != s.version_holds.end())
      it->second.holders.erase(holder);
  });
  return {};
}

StoreResult<std::optional<VersionHolds>> MemoryFlowStore::get_version_holds(const std::string& organisation_id,
                                                                            const std::string& file_id,
                                                                            const std::string& version_id) {
  return state_.locked([&](FlowAreaState& s) {
    return copy_of(s.version_holds, TripleKey{organisation_id, file_id, version_id});
  });
}

StoreResult<bool> MemoryFlowStore::mark_version_erased(const std::string& organisation_id, const std::string& file_id,
                                                       const std::string& version_id, bool force) {
  return state_.locked([&](FlowAreaState& s) {
    VersionHolds& holds = holds_of(s, organisation_id, file_id, version_id);
    if (holds.erased || (!force && !holds.holders.empty())) return false;
    holds.erased = true;
    return true;
  });
}

StoreResult<void> MemoryFlowStore::put_pending_activation(const PendingActivation& record, Ttl ttl) {
  // A time to live too long to hold saturates: the entry lasts, it never expires at once.
  const Instant expires_at = expiry_after(state_.store().now_utc(), ttl);
  state_.locked([&](FlowAreaState& s) {
    s.pending_activations.insert_or_assign(record.id, StoredPendingActivation{record, expires_at});
  });
  return {};
}

StoreResult<void> MemoryFlowStore::delete_pending_activation(const std::string& id) {
  state_.locked([&](FlowAreaState& s) { s.pending_activations.erase(id); });
  return {};
}

StoreResult<std::vector<PendingActivation>> MemoryFlowStore::list_pending_activations() {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](FlowAreaState& s) {
    std::vector<PendingActivation> out;
    for (const auto& [id, pending] : s.pending_activations)
      if (pending.expires_at > now) out.push_back(pending.record);
    return out;
  });
}

// ---- Capabilities and runs ----

StoreResult<CapabilitySet> MemoryFlowStore::get_capability_set() {
  return state_.locked([&](FlowAreaState& s) { return s.capability_set; });
}

StoreResult<bool> MemoryFlowStore::set_capability_set(std::uint64_t expected_version,
                                                      const std::set<std::string>& capabilities) {
  return state_.locked([&](FlowAreaState& s) {
    if (s.capability_set.version != expected_version) return false;
    s.capability_set = CapabilitySet{capabilities, expected_version + 1};
    return true;
  });
}

StoreResult<void> MemoryFlowStore::put_flow_capabilities(const FlowCapabilities& record) {
  state_.locked([&](FlowAreaState& s) { s.capabilities.insert_or_assign(record.id, record); });
  return {};
}

StoreResult<std::vector<FlowCapabilities>> MemoryFlowStore::list_flow_capabilities() {
  return state_.locked([&](FlowAreaState& s) {
    std::vector<FlowCapabilities> out;
    for (const auto& [id, record] : s.capabilities) out.push_back(record);
    return out;
  });
}

StoreResult<bool> MemoryFlowStore::update_capabilities_state(const std::string& id, std::uint8_t from,
                                                             std::uint8_t to) {
  return state_.locked([&](FlowAreaState& s) {
    auto it = s.capabilities.find(id);
    if (it == s.capabilities.end() || it->second.state != from) return false;
    it->second.state = to;
    return true;
  });
}

StoreResult<void> MemoryFlowStore::delete_flow_capabilities(const std::string& id) {
  state_.locked([&](FlowAreaState& s) { s.capabilities.erase(id); });
  return {};
}

StoreResult<bool> MemoryFlowStore::create_run(const FlowRunRecord& record, std::span<const OutboxEvent> events) {
  return state_.locked([&](FlowAreaState& s, LockedStore& lock) {
    if (!s.runs.try_emplace({record.organisation_id, record.id}, record).second) return false;
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<std::optional<FlowRunRecord>> MemoryFlowStore::get_run(const std::string& organisation_id,
                                                                   const std::string& id) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](FlowAreaState& s) -> std::optional<FlowRunRecord> {
    auto run = copy_of(s.runs, OrgKey{organisation_id, id});
    if (run && !(run->expires_at > now)) return std::nullopt;
    return run;
  });
}

StoreResult<Page<FlowRunSummary>> MemoryFlowStore::list_runs(const std::string& organisation_id,
                                                             const std::string& workflow_id,
                                                             const std::optional<TimeCursor>& cursor,
                                                             std::uint32_t limit) {
  const Instant now = state_.store().now_utc();
  auto summaries = state_.locked([&](FlowAreaState& s) {
    std::vector<FlowRunSummary> out;
    for_each_with_prefix(s.runs, std::tie(organisation_id), [&](const auto& entry) {
      const FlowRunRecord& run = entry.second;
      if (run.workflow_id != workflow_id || !(run.expires_at > now)) return;
      if (cursor && !after_time_cursor(*cursor, run.created_at, run.id, /*ids_ascending=*/true)) return;
      out.push_back({run.id, run.created_at, run.status, run.kind, run.label});
    });
    return out;
  });
  std::ranges::sort(summaries, [](const FlowRunSummary& a, const FlowRunSummary& b) {
    return a.created_at != b.created_at ? a.created_at > b.created_at : a.id < b.id;
  });
  return cut_page(std::move(summaries), limit, [](const FlowRunSummary& last) {
    return encode_time_cursor(last.created_at, last.id, CursorZone::kNumericOffset);
  });
}

StoreResult<bool> MemoryFlowStore::update_run(const FlowRunRecord& current, const FlowRunRecord& next,
                                              std::span<const OutboxEvent> events) {
  return state_.locked([&](FlowAreaState& s, LockedStore& lock) {
    auto stored = s.runs.find({current.organisation_id, current.id});
    if (stored == s.runs.end() || stored->second.revision != current.revision) return false;
    stored->second = next;
    lock.append_outbox(events);
    return true;
  });
}

// ---- Run steps and event logs ----

StoreResult<void> MemoryFlowStore::put_run_step(const FlowStepRecord& record) {
  state_.locked([&](FlowAreaState& s) {
    s.run_steps[{record.organisation_id, record.run_id}].insert_or_assign({record.step_id, record.iteration}, record);
  });
  return {};
}

StoreResult<std::vector<FlowStepRecord>> MemoryFlowStore::list_run_steps(const std::string& organisation_id,
                                                                         const std::string& run_id) {
  return state_.locked([&](FlowAreaState& s) {
    std::vector<FlowStepRecord> out;
    if (auto steps = s.run_steps.find({organisation_id, run_id}); steps != s.run_steps.end())
      for (const auto& [key, step] : steps->second) out.push_back(step);
    return out;
  });
}

StoreResult<std::uint64_t> MemoryFlowStore::append_run_event(const std::string& organisation_id,
                                                             const std::string& run_id, const std::string& event_type,
                                                             const std::string& payload_json, Ttl ttl) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](FlowAreaState& s) {
    RunEventLog& log = s.run_events[{organisation_id, run_id}];
    // An expired log is refreshed, keeping its events and numbering.
    log.expires_at = expiry_after(now, ttl);
    const std::uint64_t sequence = log.entries.empty() ? 1 : log.entries.rbegin()->first + 1;
    log.entries.emplace(sequence, FlowRunEvent{sequence, event_type, payload_json, now});
    return sequence;
  });
}

StoreResult<std::vector<FlowRunEvent>> MemoryFlowStore::list_run_events(const std::string& organisation_id,
                                                                        const std::string& run_id, std::uint64_t after,
                                                                        std::uint64_t limit) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](FlowAreaState& s) {
    std::vector<FlowRunEvent> out;
    auto log = s.run_events.find({organisation_id, run_id});
    if (log == s.run_events.end() || !(log->second.expires_at > now)) return out;
    for (auto it = log->second.entries.upper_bound(after); it != log->second.entries.end() && out.size() < limit; ++it)
      out.push_back(it->second);
    return out;
  });
}

// ---- Test run claims and code summaries ----

StoreResult<std::optional<std::string>> MemoryFlowStore::claim_test_run(const std::string& organisation_id,
                                                                        const std::string& workflow_id,
                                                                        const std::string& user_id,
                                                                        const std::string& holder, Ttl ttl) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](FlowAreaState& s) -> std::optional<std::string> {
    const TripleKey key{organisation_id, workflow_id, user_id};
    if (auto held = s.test_run_claims.find(key); held != s.test_run_claims.end() && held->second.expires_at > now)
      return held->second.holder;
    s.test_run_claims.insert_or_assign(key, TestRunClaim{holder, expiry_after(now, ttl)});
    return std::nullopt;
  });
}

StoreResult<void> MemoryFlowStore::release_test_run(const std::string& organisation_id, const std::string& workflow_id,
                                                    const std::string& user_id, const std::string& holder) {
  state_.locked([&](FlowAreaState& s) {
    auto it = s.test_run_claims.find({organisation_id, workflow_id, user_id});
    if (it != s.test_run_claims.end() && it->second.holder == holder) s.test_run_claims.erase(it);
  });
  return {};
}

StoreResult<std::optional<CodeSummaryRecord>> MemoryFlowStore::get_code_summary(const std::string& organisation_id,
                                                                                const std::string& file_id,
                                                                                const std::string& version_id) {
  return state_.locked([&](FlowAreaState& s) {
    return copy_of(s.code_summaries, TripleKey{organisation_id, file_id, version_id});
  });
}

StoreResult<bool> MemoryFlowStore::create_code_summary(const CodeSummaryRecord& record) {
  return state_.locked([&](FlowAreaState& s) {
    return s.code_summaries.try_emplace({record.organisation_id, record.file_id, record.version_id}, record).second;
  });
}

StoreResult<void> MemoryFlowStore::delete_file_summaries(const std::string& organisation_id,
                                                         const std::string& file_id) {
  state_.locked([&](FlowAreaState& s) { erase_with_prefix(s.code_summaries, std::tie(organisation_id, file_id)); });
  return {};
}

StoreResult<void> MemoryFlowStore::put_code_summary(const CodeSummaryRecord& record) {
  state_.locked([&](FlowAreaState& s) {
    s.code_summaries.insert_or_assign({record.organisation_id, record.file_id, record.version_id}, record);
  });
  return {};
}

// ---- Guarded run steps ----

StoreResult<bool> MemoryFlowStore::create_run_step(const FlowStepRecord& record, std::span<const OutboxEvent> events) {
  return state_.locked([&](FlowAreaState& s, LockedStore& lock) {
    auto& steps = s.run_steps[{record.organisation_id, record.run_id}];
    if (!steps.try_emplace({record.step_id, record.iteration}, record).second) return false;
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<std::optional<FlowStepRecord>> MemoryFlowStore::get_run_step(const std::string& organisation_id,
                                                                         const std::string& run_id,
                                                                         const std::string& step_id,
                                                                         std::int32_t iteration) {
  return state_.locked([&](FlowAreaState& s) -> std::optional<FlowStepRecord> {
    auto steps = s.run_steps.find({organisation_id, run_id});
    if (steps == s.run_steps.end()) return std::nullopt;
    return copy_of(steps->second, std::pair(step_id, iteration));
  });
}

StoreResult<bool> MemoryFlowStore::update_run_step(const FlowStepRecord& current, const FlowStepRecord& next,
                                                   std::span<const OutboxEvent> events) {
  return state_.locked([&](FlowAreaState& s, LockedStore& lock) {
    auto steps = s.run_steps.find({current.organisation_id, current.run_id});
    if (steps == s.run_steps.end()) return false;
    auto stored = steps->second.find({current.step_id, current.iteration});
    if (stored == steps->second.end() || !same_step_guard(stored->second, current)) return false;
    stored->second = next;
    lock.append_outbox(events);
    return true;
  });
}

// ---- Step and run timers, reservations ----

StoreResult<void> MemoryFlowStore::add_step_timer(const StepTimer& entry) {
  state_.locked([&](FlowAreaState& s) { s.step_timers.insert(entry); });
  return {};
}

StoreResult<std::vector<StepTimer>> MemoryFlowStore::list_due_step_timers(std::int32_t bucket, Instant before,
                                                                          std::uint64_t limit) {
  return state_.locked([&](FlowAreaState& s) { return due_in_bucket(s.step_timers, bucket, before, limit); });
}

StoreResult<void> MemoryFlowStore::remove_step_timer(const StepTimer& entry) {
  state_.locked([&](FlowAreaState& s) { s.step_timers.erase(entry); });
  return {};
}

StoreResult<void> MemoryFlowStore::add_run_timer(const RunTimer& entry) {
  state_.locked([&](FlowAreaState& s) { s.run_timers.insert(entry); });
  return {};
}

StoreResult<std::vector<RunTimer>> MemoryFlowStore::list_due_run_timers(std::int32_t bucket, Instant before,
                                                                        std::uint64_t limit) {
  return state_.locked([&](FlowAreaState& s) { return due_in_bucket(s.run_timers, bucket, before, limit); });
}

StoreResult<void> MemoryFlowStore::remove_run_timer(const RunTimer& entry) {
  state_.locked([&](FlowAreaState& s) { s.run_timers.erase(entry); });
  return {};
}

StoreResult<Reservation> MemoryFlowStore::reserve_flow_key(const std::string& organisation_id,
                                                           const std::string& reservation_key, Instant) {
  return state_.locked([&](FlowAreaState& s) {
    const auto [it, inserted] = s.reservations.try_emplace({organisation_id, reservation_key});
    return Reservation{it->second, inserted};
  });
}

// ---- Reservation values, run slots and the run queue ----

StoreResult<void> MemoryFlowStore::set_flow_key_value(const std::string& organisation_id,
                                                      const std::string& reservation_key, const std::string& value) {
  state_.locked([&](FlowAreaState& s) { s.reservations.insert_or_assign({organisation_id, reservation_key}, value); });
  return {};
}

StoreResult<std::optional<RunSlots>> MemoryFlowStore::get_run_slots(const std::string& organisation_id,
                                                                    const std::string& workflow_id) {
  return state_.locked([&](FlowAreaState& s) { return copy_of(s.run_slots, OrgKey{organisation_id, workflow_id}); });
}

StoreResult<bool> MemoryFlowStore::set_run_slots(const std::string& organisation_id, const std::string& workflow_id,
                                                 const std::set<std::string>& run_ids, std::uint64_t expected_version) {
  return state_.locked([&](FlowAreaState& s) {
    auto stored = s.run_slots.find({organisation_id, workflow_id});
    const std::uint64_t version = stored == s.run_slots.end() ? 0 : stored->second.version;
    if (version != expected_version) return false;
    s.run_slots.insert_or_assign({organisation_id, workflow_id}, RunSlots{run_ids, expected_version + 1});
    return true;
  });
}

StoreResult<void> MemoryFlowStore::enqueue_run(const std::string& organisation_id, const std::string& workflow_id,
                                               const QueuedRun& entry) {
  state_.locked([&](FlowAreaState& s) { s.run_queues[{organisation_id, workflow_id}].insert(entry); });
  return {};
}

StoreResult<std::vector<QueuedRun>> MemoryFlowStore::list_queued_runs(const std::string& organisation_id,
                                                                      const std::string& workflow_id,
                                                                      std::uint64_t limit) {
  return state_.locked([&](FlowAreaState& s) {
    std::vector<QueuedRun> out;
    if (auto queue = s.run_queues.find({organisation_id, workflow_id}); queue != s.run_queues.end())
      for (auto it = queue->second.begin(); it != queue->second.end() && out.size() < limit; ++it) out.push_back(*it);
    return out;
  });
}

StoreResult<void> MemoryFlowStore::remove_queued_run(const std::string& organisation_id, const std::string& workflow_id,
                                                     const QueuedRun& entry) {
  state_.locked([&](FlowAreaState& s) {
    if (auto queue = s.run_queues.find({organisation_id, workflow_id}); queue != s.run_queues.end())
      queue->second.erase(entry);
  });
  return {};
}

// ---- Flow notices ----

StoreResult<FlowNoticeRecord> MemoryFlowStore::ensure_flow_notice(const FlowNoticeRecord& record) {
  return state_.locked([&](FlowAreaState& s) {
    return s.notices.try_emplace({record.organisation_id, record.notice_key}, record).first->second;
  });
}

StoreResult<std::optional<FlowNoticeRecord>> MemoryFlowStore::get_flow_notice(const std::string& organisation_id,
                                                                              const std::string& notice_key) {
  return state_.locked([&](FlowAreaState& s) { return copy_of(s.notices, OrgKey{organisation_id, notice_key}); });
}

StoreResult<bool> MemoryFlowStore::update_flow_notice(const std::string& organisation_id, const std::string& notice_key,
                                                      std::uint64_t expected_revision, std::uint64_t new_revision,
                                                      const std::optional<NoticeReference>& reference) {
  return state_.locked([&](FlowAreaState& s) {
    auto it = s.notices.find({organisation_id, notice_key});
    if (it == s.notices.end() || it->second.revision != expected_revision || it->second.state != 0) return false;
    it->second.revision = new_revision;
    it->second.reference = reference;
    return true;
  });
}

StoreResult<bool> MemoryFlowStore::set_flow_notice_state(const std::string& organisation_id,
                                                         const std::string& notice_key, std::uint8_t state) {
  return state_.locked([&](FlowAreaState& s) {
    auto it = s.notices.find({organisation_id, notice_key});
    if (it == s.notices.end()) return false;
    if (it->second.state == kFlowNoticeFinal) return state == kFlowNoticeFinal;
    it->second.state = state;
    return true;
  });
}

// ---- Trigger entries, markers, cooldowns and hourly counts ----

StoreResult<void> MemoryFlowStore::put_trigger_entry(const TriggerEntry& record) {
  state_.locked([&](FlowAreaState& s) {
    s.trigger_entries.insert_or_assign({record.organisation_id, record.trigger_id, record.scope, record.item}, record);
  });
  return {};
}

StoreResult<std::optional<TriggerEntry>> MemoryFlowStore::get_trigger_entry(const std::string& organisation_id,
                                                                            const std::string& trigger_id,
                                                                            const std::string& scope,
                                                                            const std::string& item) {
  return state_.locked([&](FlowAreaState& s) {
    return copy_of(s.trigger_entries, std::tuple(organisation_id, trigger_id, scope, item));
  });
}

StoreResult<void> MemoryFlowStore::delete_trigger_entry(const std::string& organisation_id,
                                                        const std::string& trigger_id, const std::string& scope,
                                                        const std::string& item) {
  state_.locked([&](FlowAreaState& s) { s.trigger_entries.erase({organisation_id, trigger_id, scope, item}); });
  return {};
}

StoreResult<bool> MemoryFlowStore::add_flow_marker(const std::string& first, const std::string& second, Instant) {
  return state_.locked([&](FlowAreaState& s) { return s.markers.emplace(first, second).second; });
}

StoreResult<bool> MemoryFlowStore::has_flow_marker(const std::string& first, const std::string& second) {
  return state_.locked([&](FlowAreaState& s) { return s.markers.contains({first, second}); });
}

StoreResult<bool> MemoryFlowStore::take_trigger_cooldown(const std::string& organisation_id,
                                                         const std::string& trigger_id, const std::string& key,
                                                         Instant now, std::chrono::nanoseconds window) {
  // The cut-off saturates at the ends of the range of instants.
  const Instant cut_off = now.minus(window);
  return state_.locked([&](FlowAreaState& s) {
    auto [it, inserted] = s.cooldowns.try_emplace({organisation_id, trigger_id, key}, now);
    if (inserted) return true;
    if (it->second > cut_off) return false;
    it->second = now;
    return true;
  });
}

StoreResult<std::optional<Instant>> MemoryFlowStore::get_trigger_cooldown(const std::string& organisation_id,
                                                                          const std::string& trigger_id,
                                                                          const std::string& key) {
  return state_.locked([&](FlowAreaState& s) {
    return copy_of(s.cooldowns, TripleKey{organisation_id, trigger_id, key});
  });
}

StoreResult<std::uint64_t> MemoryFlowStore::count_trigger_firing(const std::string& organisation_id,
                                                                 const std::string& trigger_id, Instant hour) {
  return state_.locked([&](FlowAreaState& s) { return ++s.hourly_counts[{organisation_id, trigger_id, hour}]; });
}

// ---- Flow state and removals ----

StoreResult<std::vector<FlowStateItem>> MemoryFlowStore::list_flow_state(const std::string& organisation_id,
                                                                         const std::string& workflow_id) {
  return state_.locked([&](FlowAreaState& s) {
    std::vector<FlowStateItem> out;
    auto state = s.flow_states.find({organisation_id, workflow_id});
    if (state == s.flow_states.end()) return out;
    for (const auto& [key, entry] : state->second.entries)
      if (entry.key) out.push_back({*entry.key, entry.value_json, entry.run_id, entry.step_id, entry.stamp});
    return out;
  });
}

StoreResult<void> MemoryFlowStore::write_flow_state(const std::string& organisation_id, const std::string& workflow_id,
                                                    const FlowStateWriter& writer,
                                                    std::span<const FlowStateWrite> items, Instant at) {
  state_.locked([&](FlowAreaState& s) {
    StoredFlowState& state = s.flow_states[{organisation_id, workflow_id}];
    if (state.cleared_through && !(*state.cleared_through < at)) return;  // older than the latest clear
    for (const auto& item : items) {
      auto stored = state.entries.find(item.key);
      if (stored != state.entries.end() && stored->second.stamp > at) continue;  // a newer write wins
      FlowStateEntry entry{at, std::nullopt, writer.run_id, writer.step_id, ""};
      if (item.value_json) {
        entry.key = item.key;
        entry.value_json = *item.value_json;
      }
      state.entries.insert_or_assign(item.key, std::move(entry));
    }
  });
  return {};
}

StoreResult<void> MemoryFlowStore::delete_run_records(const std::string& organisation_id, const std::string& run_id) {
  state_.locked([&](FlowAreaState& s) { remove_run_records(s, organisation_id, run_id); });
  return {};
}

StoreResult<void> MemoryFlowStore::delete_flow(const std::string& organisation_id, const std::string& workflow_id) {
  const Instant now = state_.store().now_utc();
  state_.locked([&](FlowAreaState& s) {
    std::vector<std::pair<std::string, bool>> runs;  // (run id, still live)
    for_each_with_prefix(s.runs, std::tie(organisation_id), [&](const auto& entry) {
      if (entry.second.workflow_id == workflow_id) runs.emplace_back(entry.second.id, entry.second.expires_at > now);
    });
    for (const auto& [run_id, live] : runs) {
      s.runs.erase({organisation_id, run_id});
      // The records of runs that had already expired stay where they are.
      if (live) remove_run_records(s, organisation_id, run_id);
    }
    // The due index keeps the removed activations' entries; their sweep finds no activation.
    erase_with_prefix(s.activations, std::tie(organisation_id, workflow_id));
    s.flow_states.erase({organisation_id, workflow_id});
    s.run_queues.erase({organisation_id, workflow_id});
    s.run_slots.erase({organisation_id, workflow_id});
    erase_with_prefix(s.test_run_claims, std::tie(organisation_id, workflow_id));
    s.flows.erase({organisation_id, workflow_id});
  });
  return {};
}

StoreResult<void> MemoryFlowStore::delete_trigger_records(const std::string& organisation_id,
                                                          const std::string& trigger_id) {
  state_.locked([&](FlowAreaState& s) {
    const auto trigger = std::tie(organisation_id, trigger_id);
    erase_with_prefix(s.trigger_entries, trigger);
    erase_with_prefix(s.cooldowns, trigger);
    erase_with_prefix(s.hourly_counts, trigger);
  });
  return {};
}

StoreResult<void> MemoryFlowStore::clear_flow_state(const std::string& organisation_id, const std::string& workflow_id,
                                                    Instant at, std::span<const OutboxEvent> events) {
  state_.locked([&](FlowAreaState& s, LockedStore& lock) {
    StoredFlowState& state = s.flow_states[{organisation_id, workflow_id}];
    std::erase_if(state.entries, [&](const auto& entry) { return !(entry.second.stamp > at); });
    if (!state.cleared_through || *state.cleared_through < at) state.cleared_through = at;
    lock.append_outbox(events);
  });
  return {};
}

// ---- Space queues and file write marks ----

StoreResult<void> MemoryFlowStore::put_space_queue_entry(const SpaceQueueEntry& record) {
  state_.locked([&](FlowAreaState& s) {
    s.space_queues[{record.organisation_id, record.workspace_id}].insert_or_assign(
        {record.at, record.kind, record.item_id}, record);
  });
  return {};
}

StoreResult<std::vector<SpaceQueueEntry>> MemoryFlowStore::list_space_queue(const std::string& organisation_id,
                                                                            const std::string& workspace_id,
                                                                            std::uint64_t limit) {
  return state_.locked([&](FlowAreaState& s) {
    std::vector<SpaceQueueEntry> out;
    if (auto queue = s.space_queues.find({organisation_id, workspace_id}); queue != s.space_queues.end())
      for (auto it = queue->second.begin(); it != queue->second.end() && out.size() < limit; ++it)
        out.push_back(it->second);
    return out;
  });
}

StoreResult<void> MemoryFlowStore::remove_space_queue_entry(const SpaceQueueEntry& record) {
  state_.locked([&](FlowAreaState& s) {
    if (auto queue = s.space_queues.find({record.organisation_id, record.workspace_id}); queue != s.space_queues.end())
      queue->second.erase({record.at, record.kind, record.item_id});
  });
  return {};
}

StoreResult<void> MemoryFlowStore::put_file_write_mark(const FileWriteMark& record) {
  state_.locked([&](FlowAreaState& s) {
    s.write_marks[{record.organisation_id, record.workspace_id, record.writer}].insert_or_assign(
        {record.context, record.detail.value_or("")}, record);
  });
  return {};
}

StoreResult<void> MemoryFlowStore::delete_space_flow_data(const std::string& organisation_id,
                                                          const std::string& workspace_id) {
  state_.locked([&](FlowAreaState& s) {
    s.space_queues.erase({organisation_id, workspace_id});
    erase_with_prefix(s.write_marks, std::tie(organisation_id, workspace_id));
  });
  return {};
}

StoreResult<std::vector<FileWriteMark>> MemoryFlowStore::list_file_write_marks(const std::string& organisation_id,
                                                                               const std::string& workspace_id,
                                                                               const std::string& writer) {
  return state_.locked([&](FlowAreaState& s) {
    std::vector<FileWriteMark> out;
    if (auto group = s.write_marks.find({organisation_id, workspace_id, writer}); group != s.write_marks.end())
      for (const auto& [key, mark] : group->second) out.push_back(mark);
    return out;
  });
}

}  // namespace ruk::store::memory
