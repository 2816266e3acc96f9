#include "ruk/core/store/memory/memory_sandbox_store.hpp"

#include <algorithm>

#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/state/sandbox_state.hpp"

namespace ruk::store::memory {

MemorySandboxStore::MemorySandboxStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<SandboxState>()) {}

// ---- Slots ----

StoreResult<std::optional<std::uint32_t>> MemorySandboxStore::acquire_sandbox_slot(
    const std::string& organisation_id, SandboxSlotKind kind, std::uint32_t limit, const std::string& holder,
    std::uint64_t serial, Ttl ttl) {
  const Instant now = state_.store().now_utc();
  // A time to live too long to hold saturates: the lease lasts, it never expires at once.
  const Instant expires_at = expiry_after(now, ttl);
  return state_.locked([&](SandboxState& s) -> std::optional<std::uint32_t> {
    auto& leases = s.slots[{organisation_id, kind}];
    std::erase_if(leases, [&](const auto& entry) { return entry.second.expires_at <= now; });
    std::optional<std::uint32_t> slot;
    for (const auto& [number, lease] : leases)
      if (lease.info.holder == holder) {
        slot = number;  // the holder's own slot, whatever the limit now is
        break;
      }
    if (!slot) {
      std::uint32_t free = 0;
      for (const auto& [number, lease] : leases) {  // ascending: the first gap is the lowest free slot
        if (number != free) break;
        ++free;
      }
      if (free >= limit) return std::nullopt;
      slot = free;
    }
    leases.insert_or_assign(*slot, SandboxSlotLease{SandboxSlotInfo{holder, serial, *slot}, expires_at});
    return slot;
  });
}

StoreResult<bool> MemorySandboxStore::renew_sandbox_slot(const std::string& organisation_id, SandboxSlotKind kind,
                                                         const SandboxSlotInfo& lease, Ttl ttl) {
  const Instant now = state_.store().now_utc();
  const Instant expires_at = expiry_after(now, ttl);
  return state_.locked([&](SandboxState& s) {
    auto leases = s.slots.find({organisation_id, kind});
    if (leases == s.slots.end()) return false;
    auto held = leases->second.find(lease.slot);
    if (held == leases->second.end() || held->second.info.holder != lease.holder) return false;
    if (held->second.expires_at <= now) return false;  // expired: left for the next acquisition
    held->second = SandboxSlotLease{lease, expires_at};
    return true;
  });
}

StoreResult<void> MemorySandboxStore::release_sandbox_slot(const std::string& organisation_id,
                                                           SandboxSlotKind kind, std::uint32_t slot,
                                                           const std::string& holder) {
  state_.locked([&](SandboxState& s) {
    auto leases = s.slots.find({organisation_id, kind});
    if (leases == s.slots.end()) return;
    auto held = leases->second.find(slot);
    if (held != leases->second.end() && held->second.info.holder == holder) leases->second.erase(held);
  });
  return {};
}

StoreResult<std::vector<SandboxSlotInfo>> MemorySandboxStore::list_sandbox_slots(const std::string& organisation_id,
                                                                                 SandboxSlotKind kind) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](SandboxState& s) {
    std::vector<SandboxSlotInfo> out;
    if (auto leases = s.slots.find({organisation_id, kind}); leases != s.slots.end())
      for (const auto& [number, lease] : leases->second)
        if (lease.expires_at > now) out.push_back(lease.info);
    return out;
  });
}

// ---- Code runs ----

StoreResult<void> MemorySandboxStore::put_code_run(const CodeRunRecord& run, std::span<const OutboxEvent> events) {
  state_.locked([&](SandboxState& s, LockedStore& lock) {
    s.code_runs[{run.organisation_id, run.workspace_id}].insert_or_assign(run.id, run);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemorySandboxStore::put_code_run_without_events(const CodeRunRecord& run) {
  return put_code_run(run, {});
}

StoreResult<void> MemorySandboxStore::update_code_run(const CodeRunRecord& run, std::span<const OutboxEvent> events) {
  return put_code_run(run, events);
}

StoreResult<std::optional<CodeRunRecord>> MemorySandboxStore::get_code_run(const std::string& organisation_id,
                                                                           const std::string& workspace_id,
                                                                           const std::string& id) {
  return state_.locked([&](SandboxState& s) -> std::optional<CodeRunRecord> {
    auto space = s.code_runs.find({organisation_id, workspace_id});
    if (space == s.code_runs.end()) return std::nullopt;
    return copy_of(space->second, id);
  });
}

StoreResult<std::vector<CodeRunRecord>> MemorySandboxStore::list_code_runs(const std::string& organisation_id,
                                                                           const std::string& workspace_id,
                                                                           const std::optional<std::string>& file_id,
                                                                           std::uint32_t limit) {
  return state_.locked([&](SandboxState& s) {
    std::vector<CodeRunRecord> out;
    auto space = s.code_runs.find({organisation_id, workspace_id});
    if (space == s.code_runs.end()) return out;
    for (auto it = space->second.rbegin(); it != space->second.rend() && out.size() < limit; ++it)
      if (!file_id || it->second.file_id == *file_id) out.push_back(it->second);
    return out;
  });
}

StoreResult<void> MemorySandboxStore::delete_space_code_runs(const std::string& organisation_id,
                                                             const std::string& workspace_id) {
  state_.locked([&](SandboxState& s) { s.code_runs.erase({organisation_id, workspace_id}); });
  return {};
}

// ---- Sandbox sessions ----

StoreResult<std::optional<SandboxSessionRecord>> MemorySandboxStore::get_sandbox_session(
    const std::string& organisation_id, const std::string& conversation_id) {
  return state_.locked([&](SandboxState& s) { return copy_of(s.sessions, TextPair{organisation_id, conversation_id}); });
}

StoreResult<void> MemorySandboxStore::put_sandbox_session(const SandboxSessionRecord& session,
                                                          std::span<const OutboxEvent> events) {
  state_.locked([&](SandboxState& s, LockedStore& lock) {
    s.sessions.insert_or_assign({session.organisation_id, session.conversation_id}, session);
    lock.append_outbox(events);
  });
  return {};
}

// ---- App instances ----

StoreResult<std::optional<AppInstanceRecord>> MemorySandboxStore::get_app_instance(const std::string& organisation_id,
                                                                                   const std::string& id) {
  return state_.locked([&](SandboxState& s) { return copy_of(s.app_instances, TextPair{organisation_id, id}); });
}

StoreResult<std::vector<AppInstanceRecord>> MemorySandboxStore::list_owner_app_instances(
    const std::string& organisation_id, const std::string& owner_id) {
  return state_.locked([&](SandboxState& s) {
    std::vector<AppInstanceRecord> out;
    for_each_with_prefix(s.app_instances, std::tie(organisation_id), [&](const auto& entry) {
      if (entry.second.owner_id == owner_id) out.push_back(entry.second);
    });
    return out;  // by id: the map's order within the organisation
  });
}

StoreResult<void> MemorySandboxStore::put_app_instance(const AppInstanceRecord& record,
                                                       std::span<const OutboxEvent> events) {
  state_.locked([&](SandboxState& s, LockedStore& lock) {
    s.app_instances.insert_or_assign({record.organisation_id, record.id}, record);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemorySandboxStore::update_app_instance(const AppInstanceRecord& record,
                                                          std::span<const OutboxEvent> events) {
  state_.locked([&](SandboxState& s, LockedStore& lock) {
    if (auto it = s.app_instances.find({record.organisation_id, record.id}); it != s.app_instances.end()) {
      AppInstanceRecord& stored = it->second;
      stored.state = record.state;
      stored.reason = record.reason;
      stored.job_id = record.job_id;
      stored.runtime_detail = record.runtime_detail;
      stored.generation = record.generation;
      stored.status = record.status;
      stored.last_active_at = record.last_active_at;
      stored.stopped_at = record.stopped_at;
    }
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemorySandboxStore::put_app_instance_without_events(const AppInstanceRecord& record) {
  return put_app_instance(record, {});
}

StoreResult<SpaceAppIndex> MemorySandboxStore::get_space_app_index(const std::string& organisation_id,
                                                                   const std::string& workspace_id) {
  return state_.locked([&](SandboxState& s) {
    return copy_of(s.space_app_indexes, TextPair{organisation_id, workspace_id}).value_or(SpaceAppIndex{});
  });
}

StoreResult<bool> MemorySandboxStore::update_space_app_index(const std::string& organisation_id,
                                                             const std::string& workspace_id,
                                                             const std::map<std::string, std::string>& apps,
                                                             std::uint32_t expected_version) {
  return state_.locked([&](SandboxState& s) {
    SpaceAppIndex& index = s.space_app_indexes[{organisation_id, workspace_id}];
    if (index.version != expected_version) return false;
    index.apps = apps;
    index.version = expected_version + 1;
    return true;
  });
}

// ---- Stored texts ----

StoreResult<std::optional<std::string>> MemorySandboxStore::get_stored_text(const std::string& first_key,
                                                                            const std::string& second_key) {
  return state_.locked([&](SandboxState& s) { return copy_of(s.stored_texts, TextPair{first_key, second_key}); });
}

StoreResult<void> MemorySandboxStore::put_stored_text(const std::string& first_key, const std::string& second_key,
                                                      const std::string& value) {
  state_.locked([&](SandboxState& s) { s.stored_texts.insert_or_assign({first_key, second_key}, value); });
  return {};
}

// ---- App instance changes ----

StoreResult<void> MemorySandboxStore::request_app_instance_stop(const std::string& organisation_id,
                                                                const std::string& id,
                                                                const std::string& stop_reason) {
  state_.locked([&](SandboxState& s) {
    if (auto it = s.app_instances.find({organisation_id, id}); it != s.app_instances.end())
      it->second.stop_reason = stop_reason;
  });
  return {};
}

StoreResult<void> MemorySandboxStore::extend_app_instance_keep_alive(const std::string& organisation_id,
                                                                     const std::string& id, Instant deadline,
                                                                     std::span<const OutboxEvent> events) {
  state_.locked([&](SandboxState& s, LockedStore& lock) {
    if (auto it = s.app_instances.find({organisation_id, id}); it != s.app_instances.end())
      it->second.keep_alive_until = deadline;
    lock.append_outbox(events);
  });
  return {};
}

// ---- Change sets ----

StoreResult<void> MemorySandboxStore::put_sandbox_change_set(const SandboxChangeSetRecord& change_set,
                                                             std::span<const OutboxEvent> events) {
  state_.locked([&](SandboxState& s, LockedStore& lock) {
    s.change_sets[{change_set.organisation_id, change_set.conversation_id}].insert_or_assign(change_set.id,
                                                                                            change_set);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<SandboxChangeSetRecord>> MemorySandboxStore::list_sandbox_change_sets(
    const std::string& organisation_id, const std::string& conversation_id) {
  return state_.locked([&](SandboxState& s) {
    std::vector<SandboxChangeSetRecord> out;
    if (auto sets = s.change_sets.find({organisation_id, conversation_id}); sets != s.change_sets.end())
      for (const auto& [id, change_set] : sets->second) out.push_back(change_set);
    return out;
  });
}

StoreResult<void> MemorySandboxStore::delete_sandbox_change_set(const std::string& organisation_id,
                                                                const std::string& conversation_id,
                                                                const std::string& id,
                                                                std::span<const OutboxEvent> events) {
  state_.locked([&](SandboxState& s, LockedStore& lock) {
    if (auto sets = s.change_sets.find({organisation_id, conversation_id}); sets != s.change_sets.end())
      sets->second.erase(id);
    lock.append_outbox(events);
  });
  return {};
}

// ---- Egress allow lists ----

StoreResult<EgressAllowListRecord> MemorySandboxStore::get_egress_allow_list(const std::string& organisation_id,
                                                                             const std::string& workspace_id) {
  return state_.locked([&](SandboxState& s) {
    return copy_of(s.egress_allow_lists, TextPair{organisation_id, workspace_id})
        .value_or(EgressAllowListRecord{workspace_id, std::nullopt, {}, std::nullopt});
  });
}

StoreResult<std::vector<EgressAllowListRecord>> MemorySandboxStore::list_egress_allow_lists(
    const std::string& organisation_id) {
  return state_.locked([&](SandboxState& s) {
    std::vector<EgressAllowListRecord> out;
    for_each_with_prefix(s.egress_allow_lists, std::tie(organisation_id),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;  // by space id: the map's order within the organisation
  });
}

StoreResult<void> MemorySandboxStore::put_egress_allow_list(const std::string& organisation_id,
                                                            const EgressAllowListRecord& list,
                                                            std::span<const OutboxEvent> events) {
  state_.locked([&](SandboxState& s, LockedStore& lock) {
    s.egress_allow_lists.insert_or_assign({organisation_id, list.workspace_id}, list);
    lock.append_outbox(events);
  });
  return {};
}

}  // namespace ruk::store::memory
