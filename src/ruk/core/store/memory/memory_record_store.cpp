#include "ruk/core/store/memory/memory_record_store.hpp"

#include <algorithm>
#include <iterator>
#include <type_traits>

#include "ruk/base/tokens.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/state/record_state.hpp"

namespace ruk::store::memory {

namespace {

RecordKey key_of(const StoredRecord& r) { return {r.organisation_id, r.workspace_id, r.collection_id, r.id}; }
RecordKey key_of(const CollectionKey& c, const std::string& id) {
  return {c.organisation_id, c.workspace_id, c.collection_id, id};
}
auto prefix_of(const CollectionKey& c) { return std::tie(c.organisation_id, c.workspace_id, c.collection_id); }

// A record's size in the usage counters: the length of its stored form; one that cannot be written
// counts nothing.
std::int64_t size_of(const StoredRecord& record) {
  const auto body = write_body(record);
  return body ? static_cast<std::int64_t>(body->size()) : 0;
}

template <class T>
std::vector<T> minus(const std::set<T>& a, const std::set<T>& b) {
  std::vector<T> out;
  std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
  return out;
}

// ---- The two indexes and their per-record entries change only through these ----

void add_index_entry(RecordState& s, const RecordKey& r, const RecordIndexEntry& e) {
  const auto& [org, space, collection, id] = r;
  s.record_index.emplace(org, space, collection, e.field, e.value, id);
  s.index_of_record[r].insert(e);
}

void remove_index_entry(RecordState& s, const RecordKey& r, const RecordIndexEntry& e) {
  const auto& [org, space, collection, id] = r;
  s.record_index.erase(IndexEntryKey{org, space, collection, e.field, e.value, id});
  if (auto it = s.index_of_record.find(r); it != s.index_of_record.end()) {
    it->second.erase(e);
    if (it->second.empty()) s.index_of_record.erase(it);
  }
}

void add_person_entry(RecordState& s, const RecordKey& r, const RecordPersonEntry& e) {
  const auto& [org, space, collection, id] = r;
  s.people_index.emplace(org, e.user_id, space, collection, id, e.role);
  s.people_of_record[r].insert(e);
}

void remove_person_entry(RecordState& s, const RecordKey& r, const RecordPersonEntry& e) {
  const auto& [org, space, collection, id] = r;
  s.people_index.erase(PersonEntryKey{org, e.user_id, space, collection, id, e.role});
  if (auto it = s.people_of_record.find(r); it != s.people_of_record.end()) {
    it->second.erase(e);
    if (it->second.empty()) s.people_of_record.erase(it);
  }
}

void remove_all_index_entries(RecordState& s, const RecordKey& r) {
  auto it = s.index_of_record.find(r);
  if (it == s.index_of_record.end()) return;
  const auto& [org, space, collection, id] = r;
  for (const auto& e : it->second) s.record_index.erase(IndexEntryKey{org, space, collection, e.field, e.value, id});
  s.index_of_record.erase(it);
}

void remove_people_entries(RecordState& s, const RecordKey& r, const std::string* only_role) {
  auto it = s.people_of_record.find(r);
  if (it == s.people_of_record.end()) return;
  const auto& [org, space, collection, id] = r;
  for (auto e = it->second.begin(); e != it->second.end();) {
    if (only_role && e->role != *only_role) {
      ++e;
      continue;
    }
    s.people_index.erase(PersonEntryKey{org, e->user_id, space, collection, id, e->role});
    e = it->second.erase(e);
  }
  if (it->second.empty()) s.people_of_record.erase(it);
}

void apply_index_work(RecordState& s, LockedStore& lock, const IndexWork& work) {
  for (const auto& e : work.index_remove) remove_index_entry(s, work.record, e);
  for (const auto& e : work.index_add) add_index_entry(s, work.record, e);
  for (const auto& e : work.people_remove) remove_person_entry(s, work.record, e);
  for (const auto& e : work.people_add) add_person_entry(s, work.record, e);
  lock.append_outbox(work.events);
}

// A record's comments, pending comment writes and "commenter" entries, which go with it.
void remove_record_extras(RecordState& s, const RecordKey& r, bool every_person) {
  s.comments.erase(r);
  const auto& [org, space, collection, id] = r;
  erase_with_prefix(s.pending_comment_writes, std::tie(org, space, collection, id));
  static const std::string kCommenter = "commenter";
  remove_people_entries(s, r, every_person ? nullptr : &kCommenter);
}

CollectionUsage& usage_of(RecordState& s, const CollectionKey& key) { return s.usage[key]; }

// The first index key of a range bound, given the (org, space, collection, field) prefix.
IndexEntryKey index_key(const CollectionKey& c, const std::string& field, std::string value, std::string id) {
  return {c.organisation_id, c.workspace_id, c.collection_id, field, std::move(value), std::move(id)};
}

// The smallest text greater than `text`: every greater text sorts at or after it.
std::string just_after(const std::string& text) { return text + '\0'; }

IndexEntryKey range_start(const CollectionKey& c, const std::string& field, const IndexBound& bound) {
  return std::visit(
      [&](const auto& b) {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, index_bound::Unbounded>)
          return index_key(c, field, "", "");
        else if constexpr (std::is_same_v<B, index_bound::Inclusive>)
          return index_key(c, field, b.value, "");
        else if constexpr (std::is_same_v<B, index_bound::Exclusive>)
          return index_key(c, field, just_after(b.value), "");
        else
          return index_key(c, field, b.value, just_after(b.record_id));
      },
      bound);
}

// The first index key past the range.
IndexEntryKey range_end(const CollectionKey& c, const std::string& field, const IndexBound& bound) {
  return std::visit(
      [&](const auto& b) {
        using B = std::decay_t<decltype(b)>;
        if constexpr (std::is_same_v<B, index_bound::Unbounded>)
          return IndexEntryKey{c.organisation_id, c.workspace_id, c.collection_id, just_after(field), "", ""};
        else if constexpr (std::is_same_v<B, index_bound::Inclusive>)
          return index_key(c, field, just_after(b.value), "");
        else if constexpr (std::is_same_v<B, index_bound::Exclusive>)
          return index_key(c, field, b.value, "");
        else
          return index_key(c, field, b.value, b.record_id);
      },
      bound);
}

}  // namespace

std::uint32_t record_shard(std::string_view id) { return crc32(id) % 16; }

void store_record_comment(RecordState& state, const StoredComment& comment) {
  state.comments[RecordKey{comment.organisation_id, comment.workspace_id, comment.collection_id, comment.record_id}]
      .insert_or_assign(comment.id, comment);
}

MemoryRecordStore::MemoryRecordStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<RecordState>()) {}

StoreResult<std::optional<StoredRecord>> MemoryRecordStore::get_record(const CollectionKey& key,
                                                                       const std::string& id) {
  return state_.locked([&](RecordState& s) { return copy_of(s.records, key_of(key, id)); });
}

StoreResult<std::vector<StoredRecord>> MemoryRecordStore::get_records(const CollectionKey& key,
                                                                      std::span<const std::string> ids) {
  return state_.locked([&](RecordState& s) {
    std::vector<StoredRecord> out;
    for (const auto& id : ids)
      if (auto it = s.records.find(key_of(key, id)); it != s.records.end()) out.push_back(it->second);
    return out;
  });
}

StoreResult<std::vector<StoredRecord>> MemoryRecordStore::list_shard_records(const CollectionKey& key,
                                                                             std::uint32_t shard,
                                                                             const std::optional<std::string>& after,
                                                                             std::uint32_t limit) {
  return state_.locked([&](RecordState& s) {
    std::vector<StoredRecord> out;
    if (limit == 0 || shard > 15) return out;
    auto it = after ? s.records.upper_bound(key_of(key, *after)) : s.records.lower_bound(key_of(key, ""));
    for (; it != s.records.end() && key_starts_with(it->first, prefix_of(key)); ++it) {
      if (record_shard(std::get<3>(it->first)) != shard) continue;
      out.push_back(it->second);
      if (out.size() == limit) break;
    }
    return out;
  });
}

StoreResult<bool> MemoryRecordStore::write_record(const RecordWrite& write, std::span<const OutboxEvent> events) {
  return state_.locked([&](RecordState& s, LockedStore& lock) {
    const StoredRecord* old_record = nullptr;  // the caller's `current`
    const StoredRecord* new_record = nullptr;
    std::visit(
        [&](const auto& w) {
          using W = std::decay_t<decltype(w)>;
          if constexpr (std::is_same_v<W, record_write::Create>) {
            new_record = &w.record;
          } else if constexpr (std::is_same_v<W, record_write::Update>) {
            old_record = &w.current;
            new_record = &w.next;
          } else {
            old_record = &w.current;
          }
        },
        write);
    const StoredRecord& written = new_record ? *new_record : *old_record;
    const RecordKey key = key_of(written);
    const CollectionKey collection = written.collection_key();

    auto stored = s.records.find(key);
    if (!old_record) {
      if (stored != s.records.end()) return true;
    } else if (stored == s.records.end() || stored->second.revision != old_record->revision) {
      return true;
    }

    std::int64_t record_delta = 0;
    std::int64_t byte_delta = 0;
    if (!old_record) {
      s.records.emplace(key, *new_record);
      record_delta = 1;
      byte_delta = size_of(*new_record);
    } else if (new_record) {
      stored->second = *new_record;
      byte_delta = size_of(*new_record) - size_of(*old_record);
    } else {
      s.records.erase(stored);
      remove_record_extras(s, key, /*every_person=*/false);
      record_delta = -1;
      byte_delta = -size_of(*old_record);
    }
    CollectionUsage& usage = usage_of(s, collection);
    usage.records += record_delta;
    usage.bytes += byte_delta;

    static const StoredRecord kNone;
    const StoredRecord& before = old_record ? *old_record : kNone;
    const StoredRecord& after = new_record ? *new_record : kNone;
    IndexWork work{key,
                   minus(after.indexed, before.indexed),
                   minus(before.indexed, after.indexed),
                   minus(after.people, before.people),
                   minus(before.people, after.people),
                   std::vector<OutboxEvent>(events.begin(), events.end())};
    if (s.defer_record_index)
      s.deferred.push_back(std::move(work));
    else
      apply_index_work(s, lock, work);
    return false;
  });
}

StoreResult<std::uint64_t> MemoryRecordStore::flush_record_index() {
  return state_.locked([&](RecordState& s, LockedStore& lock) {
    std::deque<IndexWork> queued = std::exchange(s.deferred, {});
    for (const auto& work : queued) apply_index_work(s, lock, work);
    return static_cast<std::uint64_t>(queued.size());
  });
}

StoreResult<std::vector<IndexHit>> MemoryRecordStore::scan_record_index(const CollectionKey& key,
                                                                        const IndexScan& scan) {
  return state_.locked([&](RecordState& s) {
    std::vector<IndexHit> out;
    const IndexEntryKey start = range_start(key, scan.field, scan.lower);
    const IndexEntryKey end = range_end(key, scan.field, scan.upper);
    if (scan.limit == 0 || !(start < end)) return out;
    auto first = s.record_index.lower_bound(start);
    auto last = s.record_index.lower_bound(end);
    auto hit = [](const IndexEntryKey& e) { return IndexHit{std::get<4>(e), std::get<5>(e)}; };
    if (scan.descending) {
      for (auto it = last; it != first && out.size() < scan.limit;) out.push_back(hit(*--it));
    } else {
      for (auto it = first; it != last && out.size() < scan.limit; ++it) out.push_back(hit(*it));
    }
    return out;
  });
}

StoreResult<std::vector<CollectionUsageEntry>> MemoryRecordStore::list_collection_usage(
    const std::string& organisation_id, const std::string& workspace_id) {
  return state_.locked([&](RecordState& s) {
    std::vector<CollectionUsageEntry> out;
    for (auto it = s.usage.lower_bound(CollectionKey{organisation_id, workspace_id, ""});
         it != s.usage.end() && it->first.organisation_id == organisation_id &&
         it->first.workspace_id == workspace_id;
         ++it)
      out.push_back({it->first.collection_id, it->second});
    return out;
  });
}

StoreResult<void> MemoryRecordStore::adjust_collection_usage(const CollectionKey& key, std::int64_t records,
                                                             std::int64_t bytes) {
  state_.locked([&](RecordState& s) {
    CollectionUsage& usage = usage_of(s, key);
    usage.records += records;
    usage.bytes += bytes;
  });
  return {};
}

StoreResult<std::vector<StoredComment>> MemoryRecordStore::list_record_comments(const CollectionKey& key,
                                                                                const std::string& record_id) {
  return state_.locked([&](RecordState& s) {
    std::vector<StoredComment> out;
    if (auto it = s.comments.find(key_of(key, record_id)); it != s.comments.end())
      for (const auto& [id, comment] : it->second) out.push_back(comment);
    return out;
  });
}

StoreResult<void> MemoryRecordStore::put_record_comment(const StoredComment& comment,
                                                        std::span<const OutboxEvent> events) {
  state_.locked([&](RecordState& s, LockedStore& lock) {
    store_record_comment(s, comment);
    const RecordKey record{comment.organisation_id, comment.workspace_id, comment.collection_id, comment.record_id};
    if (comment.pending)
      s.pending_comment_writes.emplace(comment.organisation_id, comment.workspace_id, comment.collection_id,
                                       comment.record_id, comment.id);
    if (comment.author.type == ActorType::kUser)
      add_person_entry(s, record, RecordPersonEntry{comment.author.id, "commenter"});
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<UserRecordRef>> MemoryRecordStore::list_user_records(const std::string& organisation_id,
                                                                             const std::string& user_id) {
  return state_.locked([&](RecordState& s) {
    std::vector<UserRecordRef> out;
    for_each_with_prefix(s.people_index, std::tie(organisation_id, user_id), [&](const PersonEntryKey& e) {
      out.push_back({std::get<2>(e), std::get<3>(e), std::get<4>(e), std::get<5>(e)});
    });
    return out;
  });
}

StoreResult<void> MemoryRecordStore::erase_user_records(const std::string& organisation_id,
                                                        const std::string& user_id) {
  state_.locked([&](RecordState& s) {
    std::vector<PersonEntryKey> named;
    for_each_with_prefix(s.people_index, std::tie(organisation_id, user_id),
                         [&](const PersonEntryKey& e) { named.push_back(e); });
    for (const auto& [org, user, space, collection, id, role] : named)
      remove_person_entry(s, RecordKey{org, space, collection, id}, RecordPersonEntry{user, role});
  });
  return {};
}

StoreResult<std::uint64_t> MemoryRecordStore::delete_records(const CollectionKey& key, std::uint32_t limit) {
  return state_.locked([&](RecordState& s) -> std::uint64_t {
    // A limit of 0 must not take a collection that still has records for an empty one.
    if (limit == 0) return 0;
    std::vector<RecordKey> taken;
    for_each_with_prefix(s.records, prefix_of(key), [&](const auto& entry) {
      taken.push_back(entry.first);
      return taken.size() < limit;
    });
    if (taken.empty()) {
      s.usage.erase(key);
      s.key_claims.erase(key);
      erase_with_prefix(s.pending_comment_writes, prefix_of(key));
      return 0;
    }
    for (const auto& record : taken) {
      s.records.erase(record);
      remove_all_index_entries(s, record);
      remove_record_extras(s, record, /*every_person=*/true);
    }
    return taken.size();
  });
}

StoreResult<void> MemoryRecordStore::mark_collection_due(const CollectionKey& key, Instant at) {
  state_.locked([&](RecordState& s) { s.due.insert_or_assign(key, at); });
  return {};
}

StoreResult<std::vector<CollectionKey>> MemoryRecordStore::list_due_collections(Instant at) {
  return state_.locked([&](RecordState& s) {
    std::vector<CollectionKey> out;
    for (const auto& [key, due_at] : s.due)
      if (due_at <= at) out.push_back(key);
    return out;
  });
}

StoreResult<void> MemoryRecordStore::clear_collection_due(const CollectionKey& key) {
  state_.locked([&](RecordState& s) { s.due.erase(key); });
  return {};
}

StoreResult<RecordKeyClaim> MemoryRecordStore::claim_record_key(const CollectionKey& key, const std::string& value,
                                                                const std::string& record_id, Instant at) {
  return state_.locked([&](RecordState& s) {
    return s.key_claims[key].try_emplace(value, RecordKeyClaim{value, record_id, at}).first->second;
  });
}

StoreResult<std::optional<RecordKeyClaim>> MemoryRecordStore::get_record_key(const CollectionKey& key,
                                                                             const std::string& value) {
  return state_.locked([&](RecordState& s) -> std::optional<RecordKeyClaim> {
    auto claims = s.key_claims.find(key);
    if (claims == s.key_claims.end()) return std::nullopt;
    return copy_of(claims->second, value);
  });
}

StoreResult<std::vector<RecordKeyClaim>> MemoryRecordStore::list_record_keys(const CollectionKey& key) {
  return state_.locked([&](RecordState& s) {
    std::vector<RecordKeyClaim> out;
    if (auto claims = s.key_claims.find(key); claims != s.key_claims.end())
      for (const auto& [value, claim] : claims->second) out.push_back(claim);
    return out;
  });
}

StoreResult<bool> MemoryRecordStore::move_record_key(const CollectionKey& key, const std::string& value,
                                                     const std::string& from_record_id,
                                                     const std::string& to_record_id, Instant at) {
  return state_.locked([&](RecordState& s) {
    auto claims = s.key_claims.find(key);
    if (claims == s.key_claims.end()) return false;
    auto claim = claims->second.find(value);
    if (claim == claims->second.end()) return false;
    if (claim->second.record_id == to_record_id) return true;
    if (claim->second.record_id != from_record_id) return false;
    claim->second.record_id = to_record_id;
    claim->second.claimed_at = at;
    return true;
  });
}

StoreResult<void> MemoryRecordStore::release_record_key(const CollectionKey& key, const std::string& value,
                                                        const std::string& record_id) {
  state_.locked([&](RecordState& s) {
    auto claims = s.key_claims.find(key);
    if (claims == s.key_claims.end()) return;
    auto claim = claims->second.find(value);
    if (claim != claims->second.end() && claim->second.record_id == record_id) claims->second.erase(claim);
  });
  return {};
}

StoreResult<void> MemoryRecordStore::delete_record_keys(const CollectionKey& key) {
  state_.locked([&](RecordState& s) { s.key_claims.erase(key); });
  return {};
}

StoreResult<std::vector<CollectionKey>> MemoryRecordStore::list_record_collections() {
  return state_.locked([&](RecordState& s) {
    std::vector<CollectionKey> out;
    for (const auto& [key, usage] : s.usage) out.push_back(key);
    return out;
  });
}

StoreResult<IndexRebuild> MemoryRecordStore::rebuild_record_index(const CollectionKey& key,
                                                                  std::span<const std::string> fields) {
  return state_.locked([&](RecordState& s) {
    const std::set<std::string> named(fields.begin(), fields.end());
    std::set<IndexEntryKey> desired;
    for_each_with_prefix(s.records, prefix_of(key), [&](const auto& entry) {
      for (const auto& e : entry.second.indexed)
        if (named.contains(e.field)) desired.insert(index_key(key, e.field, e.value, entry.second.id));
    });
    std::set<IndexEntryKey> current;
    for (const auto& field : named)
      for_each_with_prefix(s.record_index, std::tie(key.organisation_id, key.workspace_id, key.collection_id, field),
                           [&](const IndexEntryKey& e) { current.insert(e); });
    IndexRebuild counts;
    auto record_of = [](const IndexEntryKey& e) {
      return RecordKey{std::get<0>(e), std::get<1>(e), std::get<2>(e), std::get<5>(e)};
    };
    auto entry_of = [](const IndexEntryKey& e) { return RecordIndexEntry{std::get<3>(e), std::get<4>(e)}; };
    for (const auto& e : current)
      if (!desired.contains(e)) {
        remove_index_entry(s, record_of(e), entry_of(e));
        ++counts.removed;
      }
    for (const auto& e : desired)
      if (!current.contains(e)) {
        add_index_entry(s, record_of(e), entry_of(e));
        ++counts.added;
      }
    return counts;
  });
}

}  // namespace ruk::store::memory
