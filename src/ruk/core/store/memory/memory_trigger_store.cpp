#include "ruk/core/store/memory/memory_trigger_store.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "ruk/core/store/due_bucket.hpp"
#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/paging.hpp"
#include "ruk/core/store/memory/state/trigger_state.hpp"

namespace ruk::store::memory {

namespace {

using PairKey = std::pair<std::string, std::string>;

// A delivery claim holds for a day after the store took it (and while its time lies ahead).
constexpr std::chrono::seconds kDeliveryClaimLife{86'400};

std::optional<TriggerDue> due_entry(const TriggerRecord& t) {
  if (!t.next_run_at) return std::nullopt;
  return TriggerDue{due_bucket(t.id), *t.next_run_at, t.id, t.organisation_id};
}

FireDue fire_due_entry(const TriggerFire& f) { return {due_bucket(f.id), f.at, f.id, f.organisation_id, f.trigger_id}; }

// Stores a trigger in place of `replaced` (or none), keeping its due entry in step.
void store_and_reindex(TriggerState& s, const TriggerRecord* replaced, const TriggerRecord& record) {
  if (replaced)
    if (auto due = due_entry(*replaced)) s.trigger_due.erase(*due);
  if (auto due = due_entry(record)) s.trigger_due.insert(*due);
  s.triggers.insert_or_assign({record.organisation_id, record.id}, record);
}

bool live(const TriggerFire& fire, Instant now) { return now < fire.expires_at; }

// The stored fire under the given fire's keys while it is live, or none.
TriggerFire* live_fire(TriggerState& s, const TriggerFire& key, Instant now) {
  auto fires = s.fires.find({key.organisation_id, key.trigger_id});
  if (fires == s.fires.end()) return nullptr;
  auto fire = fires->second.find({key.at, key.id});
  if (fire == fires->second.end() || !live(fire->second, now)) return nullptr;
  return &fire->second;
}

// Records a fire unless a live twin holds its keys; waiting fires get a due entry.
bool record_fire(TriggerState& s, const TriggerFire& fire, Instant now) {
  if (live_fire(s, fire, now)) return false;
  if (fire.status < FireStatus::kSucceeded) s.fire_due.insert(fire_due_entry(fire));
  s.fires[{fire.organisation_id, fire.trigger_id}].insert_or_assign({fire.at, fire.id}, fire);
  return true;
}

// The entries of one bucket in index order whose instant passes `due`, at most `limit`.
template <class Entry, class Due>
std::vector<Entry> in_bucket(const std::set<Entry>& index, std::int32_t bucket, std::uint64_t limit, Due due) {
  std::vector<Entry> out;
  Entry first{};
  first.bucket = bucket;
  if constexpr (requires { first.due_at; })
    first.due_at = Instant::min();
  else
    first.at = Instant::min();
  for (auto it = index.lower_bound(first); it != index.end() && out.size() < limit; ++it) {
    if (it->bucket != bucket || !due(*it)) break;
    out.push_back(*it);
  }
  return out;
}

}  // namespace

MemoryTriggerStore::MemoryTriggerStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<TriggerState>()) {}

// ---- Triggers and their due index ----

StoreResult<void> MemoryTriggerStore::put_trigger(const TriggerRecord& record, std::span<const OutboxEvent> events) {
  return state_.locked([&](TriggerState& s, LockedStore& lock) -> StoreResult<void> {
    if (s.triggers.contains({record.organisation_id, record.id})) return fail(StoreError::conflict("trigger"));
    store_and_reindex(s, nullptr, record);
    lock.append_outbox(events);
    return {};
  });
}

StoreResult<std::optional<TriggerRecord>> MemoryTriggerStore::get_trigger(const std::string& organisation_id,
                                                                          const std::string& id) {
  return state_.locked([&](TriggerState& s) { return copy_of(s.triggers, PairKey{organisation_id, id}); });
}

StoreResult<std::optional<std::string>> MemoryTriggerStore::find_trigger_organisation(const std::string& id) {
  return state_.locked([&](TriggerState& s) -> std::optional<std::string> {
    for (const auto& [key, trigger] : s.triggers)
      if (key.second == id) return key.first;  // the walk meets the lowest organisation first
    return std::nullopt;
  });
}

StoreResult<std::vector<TriggerRecord>> MemoryTriggerStore::list_flow_triggers(const std::string& organisation_id,
                                                                               const std::string& workflow_id) {
  return state_.locked([&](TriggerState& s) {
    std::vector<TriggerRecord> out;
    for_each_with_prefix(s.triggers, std::tie(organisation_id), [&](const auto& entry) {
      if (entry.second.workflow_id == workflow_id) out.push_back(entry.second);
    });
    return out;
  });
}

StoreResult<std::vector<TriggerRecord>> MemoryTriggerStore::list_triggers_of(const std::string& organisation_id) {
  return state_.locked([&](TriggerState& s) {
    std::vector<TriggerRecord> out;
    for_each_with_prefix(s.triggers, std::tie(organisation_id),
                         [&](const auto& entry) { out.push_back(entry.second); });
    return out;
  });
}

StoreResult<bool> MemoryTriggerStore::update_trigger(const TriggerRecord& current, const TriggerRecord& next,
                                                     std::span<const OutboxEvent> events) {
  return state_.locked([&](TriggerState& s, LockedStore& lock) {
    auto stored = s.triggers.find({current.organisation_id, current.id});
    if (stored == s.triggers.end() || stored->second.revision != current.revision) return false;
    const TriggerRecord replaced = stored->second;
    if (next.organisation_id != replaced.organisation_id || next.id != replaced.id) s.triggers.erase(stored);
    store_and_reindex(s, &replaced, next);
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<bool> MemoryTriggerStore::delete_trigger(const TriggerRecord& record, std::span<const OutboxEvent> events) {
  return state_.locked([&](TriggerState& s, LockedStore& lock) {
    const PairKey key{record.organisation_id, record.id};
    auto stored = s.triggers.find(key);
    if (stored == s.triggers.end()) return true;
    if (stored->second.revision != record.revision) return false;
    if (auto due = due_entry(stored->second)) s.trigger_due.erase(*due);
    s.triggers.erase(stored);
    s.secrets.erase(key);
    erase_with_prefix(s.notice_times, std::tie(record.organisation_id, record.id));
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<std::vector<TriggerDue>> MemoryTriggerStore::list_due_triggers(std::int32_t bucket, Instant now,
                                                                           std::uint64_t limit) {
  return state_.locked([&](TriggerState& s) {
    return in_bucket(s.trigger_due, bucket, limit, [&](const TriggerDue& e) { return e.due_at <= now; });
  });
}

StoreResult<void> MemoryTriggerStore::remove_due_trigger(const TriggerDue& entry) {
  state_.locked([&](TriggerState& s) { s.trigger_due.erase(entry); });
  return {};
}

// ---- Fires and schedule advance ----

StoreResult<std::optional<ScheduleAdvanced>> MemoryTriggerStore::advance_trigger_schedule(
    const ScheduleAdvance& advance, std::span<const OutboxEvent> events) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](TriggerState& s, LockedStore& lock) -> std::optional<ScheduleAdvanced> {
    auto stored = s.triggers.find({advance.organisation_id, advance.trigger_id});
    if (stored == s.triggers.end()) return std::nullopt;
    const TriggerRecord found = stored->second;
    if (found.status != TriggerStatus::kActive || found.next_run_at != advance.expected_next_run_at)
      return std::nullopt;
    TriggerRecord next = found;
    next.next_run_at = advance.next_run_at;
    next.last_fired_at = advance.last_fired_at;
    ++next.revision;
    store_and_reindex(s, &found, next);
    ScheduleAdvanced advanced{{}, next};
    for (const auto& fire : advance.fires)
      if (record_fire(s, fire, now)) advanced.fire_ids.push_back(fire.id);
    lock.append_outbox(events);
    return advanced;
  });
}

StoreResult<bool> MemoryTriggerStore::record_trigger_fire(const TriggerFire& fire,
                                                          std::span<const OutboxEvent> events) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](TriggerState& s, LockedStore& lock) {
    if (!record_fire(s, fire, now)) return false;
    lock.append_outbox(events);
    return true;
  });
}

StoreResult<std::optional<TriggerFire>> MemoryTriggerStore::get_trigger_fire(const std::string& organisation_id,
                                                                             const std::string& trigger_id, Instant at,
                                                                             const std::string& id) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](TriggerState& s) -> std::optional<TriggerFire> {
    TriggerFire key;
    key.organisation_id = organisation_id;
    key.trigger_id = trigger_id;
    key.at = at;
    key.id = id;
    if (const TriggerFire* fire = live_fire(s, key, now)) return *fire;
    return std::nullopt;
  });
}

StoreResult<Page<TriggerFire>> MemoryTriggerStore::list_trigger_events(const std::string& organisation_id,
                                                                       const std::string& trigger_id,
                                                                       const std::optional<TimeCursor>& before,
                                                                       std::uint32_t limit) {
  const Instant now = state_.store().now_utc();
  auto kept = state_.locked([&](TriggerState& s) {
    std::vector<TriggerFire> out;
    auto fires = s.fires.find({organisation_id, trigger_id});
    if (fires == s.fires.end()) return out;
    // Newest first: the map orders by (at, id), so walking it backwards gives ids descending.
    for (auto it = fires->second.rbegin(); it != fires->second.rend() && page_full(out.size(), limit) == false; ++it) {
      const TriggerFire& fire = it->second;
      if (!live(fire, now)) continue;
      if (before && !after_time_cursor(*before, fire.at, fire.id, /*ids_ascending=*/false)) continue;
      out.push_back(fire);
    }
    return out;
  });
  return cut_page(std::move(kept), limit,
                  [](const TriggerFire& last) { return encode_time_cursor(last.at, last.id, CursorZone::kMillisZ); });
}

StoreResult<bool> MemoryTriggerStore::start_trigger_fire(const TriggerFire& fire) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](TriggerState& s) {
    TriggerFire* stored = live_fire(s, fire, now);
    if (!stored) return false;
    if (stored->status == FireStatus::kQueued) stored->status = FireStatus::kRunning;
    return stored->status == FireStatus::kRunning;
  });
}

StoreResult<FireOutcome> MemoryTriggerStore::finish_trigger_fire(const TriggerFire& fire,
                                                                 std::span<const OutboxEvent> events) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](TriggerState& s, LockedStore& lock) -> FireOutcome {
    TriggerFire* stored = live_fire(s, fire, now);
    if (!stored || stored->status >= FireStatus::kSucceeded) return {};
    s.fire_due.erase(fire_due_entry(*stored));
    *stored = fire;
    FireOutcome outcome{true, std::nullopt};
    if (auto trigger = s.triggers.find({fire.organisation_id, fire.trigger_id}); trigger != s.triggers.end()) {
      const TriggerRecord found = trigger->second;
      TriggerRecord next = found;
      if (fire.status == FireStatus::kSucceeded)
        next.consecutive_failures = 0;
      else if (fire.status == FireStatus::kFailed &&
               next.consecutive_failures < std::numeric_limits<std::uint32_t>::max())
        ++next.consecutive_failures;  // holds at the top rather than wrapping to a clean record
      // An older outcome arriving late does not replace a newer one.
      if (!next.last_run || !(next.last_run->at > fire.at)) next.last_run = LastRun{fire.at, fire.status};
      ++next.revision;
      store_and_reindex(s, &found, next);
      outcome.trigger = next;
    }
    lock.append_outbox(events);
    return outcome;
  });
}

StoreResult<std::vector<FireDue>> MemoryTriggerStore::list_due_trigger_fires(std::int32_t bucket, Instant now,
                                                                             std::uint64_t limit) {
  return state_.locked([&](TriggerState& s) {
    return in_bucket(s.fire_due, bucket, limit, [&](const FireDue& e) { return e.at < now; });
  });
}

StoreResult<void> MemoryTriggerStore::remove_due_trigger_fire(const FireDue& entry) {
  state_.locked([&](TriggerState& s) { s.fire_due.erase(entry); });
  return {};
}

// ---- Notices, secrets and delivery claims ----

StoreResult<bool> MemoryTriggerStore::allow_trigger_notice(const std::string& organisation_id,
                                                           const std::string& trigger_id, std::uint8_t notice_kind,
                                                           Instant at, std::chrono::nanoseconds min_interval) {
  return state_.locked([&](TriggerState& s) {
    if (!s.triggers.contains({organisation_id, trigger_id})) return false;
    auto [last, inserted] = s.notice_times.try_emplace({organisation_id, trigger_id, notice_kind}, at);
    if (inserted) return true;
    if (at.since(last->second) < min_interval) return false;  // a negative difference counts as less
    last->second = at;
    return true;
  });
}

StoreResult<std::vector<TriggerSecret>> MemoryTriggerStore::list_trigger_secrets(const std::string& organisation_id,
                                                                                 const std::string& trigger_id) {
  return state_.locked([&](TriggerState& s) {
    std::vector<TriggerSecret> out;
    if (auto secrets = s.secrets.find({organisation_id, trigger_id}); secrets != s.secrets.end())
      for (const auto& [id, secret] : secrets->second) out.push_back(secret);
    return out;
  });
}

StoreResult<void> MemoryTriggerStore::change_trigger_secrets(const std::string& organisation_id,
                                                             const std::string& trigger_id,
                                                             std::span<const TriggerSecret> store,
                                                             std::span<const std::string> remove_ids,
                                                             std::span<const OutboxEvent> events) {
  state_.locked([&](TriggerState& s, LockedStore& lock) {
    auto& secrets = s.secrets[{organisation_id, trigger_id}];
    for (const auto& id : remove_ids) secrets.erase(id);
    for (const auto& secret : store) secrets.insert_or_assign(secret.id, secret);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::optional<DeliveryClaim>> MemoryTriggerStore::claim_trigger_delivery(const std::string& trigger_id,
                                                                                     const std::string& delivery_key,
                                                                                     const DeliveryClaim& claim) {
  const Instant now = state_.store().now_utc();
  return state_.locked([&](TriggerState& s) -> std::optional<DeliveryClaim> {
    auto [held, inserted] = s.delivery_claims.try_emplace({trigger_id, delivery_key}, StoredDeliveryClaim{claim, now});
    if (inserted) return std::nullopt;
    const bool still_live = now.since(held->second.claimed_at) < kDeliveryClaimLife;
    if (still_live) {
      if (held->second.claim.holder == claim.holder) return std::nullopt;  // its own: not renewed
      return held->second.claim;
    }
    held->second = StoredDeliveryClaim{claim, now};
    return std::nullopt;
  });
}

StoreResult<void> MemoryTriggerStore::release_trigger_delivery(const std::string& trigger_id,
                                                               const std::string& delivery_key,
                                                               const std::string& holder) {
  state_.locked([&](TriggerState& s) {
    auto held = s.delivery_claims.find({trigger_id, delivery_key});
    if (held != s.delivery_claims.end() && held->second.claim.holder == holder) s.delivery_claims.erase(held);
  });
  return {};
}

// ---- E-mail addresses and followers ----

StoreResult<bool> MemoryTriggerStore::claim_email_address(const EmailAddressClaim& claim) {
  return state_.locked([&](TriggerState& s) {
    return s.email_addresses.try_emplace(claim.address, claim).first->second.trigger_id == claim.trigger_id;
  });
}

StoreResult<std::optional<EmailAddressClaim>> MemoryTriggerStore::get_email_address(const std::string& address) {
  return state_.locked([&](TriggerState& s) { return copy_of(s.email_addresses, address); });
}

StoreResult<void> MemoryTriggerStore::release_email_address(const std::string& address, const std::string& trigger_id) {
  state_.locked([&](TriggerState& s) {
    auto held = s.email_addresses.find(address);
    if (held != s.email_addresses.end() && held->second.trigger_id == trigger_id) s.email_addresses.erase(held);
  });
  return {};
}

StoreResult<void> MemoryTriggerStore::follow_flow(const std::string& organisation_id, const std::string& workflow_id,
                                                  const std::string& user_id, std::span<const OutboxEvent> events) {
  state_.locked([&](TriggerState& s, LockedStore& lock) {
    s.followers[{organisation_id, workflow_id}].insert(user_id);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryTriggerStore::unfollow_flow(const std::string& organisation_id, const std::string& workflow_id,
                                                    const std::string& user_id, std::span<const OutboxEvent> events) {
  state_.locked([&](TriggerState& s, LockedStore& lock) {
    if (auto followers = s.followers.find({organisation_id, workflow_id}); followers != s.followers.end())
      followers->second.erase(user_id);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<std::string>> MemoryTriggerStore::list_flow_followers(const std::string& organisation_id,
                                                                              const std::string& workflow_id) {
  return state_.locked([&](TriggerState& s) {
    const auto followers = copy_of(s.followers, PairKey{organisation_id, workflow_id});
    return followers ? std::vector<std::string>(followers->begin(), followers->end()) : std::vector<std::string>{};
  });
}

StoreResult<std::vector<std::string>> MemoryTriggerStore::list_followed_flows(const std::string& organisation_id,
                                                                              const std::string& user_id) {
  return state_.locked([&](TriggerState& s) {
    std::vector<std::string> out;
    for_each_with_prefix(s.followers, std::tie(organisation_id), [&](const auto& entry) {
      if (entry.second.contains(user_id)) out.push_back(entry.first.second);
    });
    return out;
  });
}

// ---- Notice references ----

StoreResult<std::optional<std::string>> MemoryTriggerStore::get_notice_reference(const std::string& organisation_id,
                                                                                 const std::string& user_id,
                                                                                 const std::string& workflow_id,
                                                                                 std::uint8_t notice_kind) {
  return state_.locked([&](TriggerState& s) {
    return copy_of(s.notice_references, std::tuple(organisation_id, user_id, workflow_id, notice_kind));
  });
}

StoreResult<void> MemoryTriggerStore::put_notice_reference(const std::string& organisation_id,
                                                           const std::string& user_id, const std::string& workflow_id,
                                                           std::uint8_t notice_kind, const std::string& text) {
  state_.locked([&](TriggerState& s) {
    s.notice_references.insert_or_assign({organisation_id, user_id, workflow_id, notice_kind}, text);
  });
  return {};
}

}  // namespace ruk::store::memory
