#include "ruk/core/store/memory/memory_record_source_store.hpp"

#include "ruk/core/store/memory/key_range.hpp"
#include "ruk/core/store/memory/memory_record_store.hpp"
#include "ruk/core/store/memory/state/record_source_state.hpp"
#include "ruk/core/store/memory/state/record_state.hpp"

namespace ruk::store::memory {

namespace {

RecordSourceKey source_key(const CollectionKey& c, const std::string& source_id) {
  return {c.organisation_id, c.workspace_id, c.collection_id, source_id};
}

// The guarded upsert shared by sources and webhooks: an unchanged rewrite always goes ahead, a
// change needs the stored revision, a first write needs none expected (0 counts as none).
template <class Map, class Record>
bool guarded_put(Map& map, const typename Map::key_type& key, const Record& record,
                 std::optional<std::uint64_t> expected_revision) {
  const std::uint64_t expected = expected_revision.value_or(0);  // 0 counts as none
  auto stored = map.find(key);
  const bool goes_ahead = stored != map.end()
                              ? stored->second == record || (expected != 0 && expected == stored->second.revision)
                              : expected == 0;
  if (goes_ahead) map.insert_or_assign(key, record);
  return goes_ahead;
}

}  // namespace

MemoryRecordSourceStore::MemoryRecordSourceStore(const std::shared_ptr<MemoryStore>& store)
    : state_(store->area<RecordSourceState>()), records_(store->area<RecordState>()) {}

StoreResult<std::optional<RecordSourceRecord>> MemoryRecordSourceStore::get_record_source(
    const CollectionKey& key, const std::string& source_id) {
  return state_.locked([&](RecordSourceState& s) { return copy_of(s.sources, source_key(key, source_id)); });
}

StoreResult<bool> MemoryRecordSourceStore::put_record_source(const RecordSourceRecord& source,
                                                             std::optional<std::uint64_t> expected_revision,
                                                             std::span<const OutboxEvent> events) {
  return state_.locked([&](RecordSourceState& s, LockedStore& lock) {
    const RecordSourceKey key{source.organisation_id, source.workspace_id, source.collection_id, source.source_id};
    if (!guarded_put(s.sources, key, source, expected_revision)) return true;
    lock.append_outbox(events);
    return false;
  });
}

StoreResult<void> MemoryRecordSourceStore::delete_record_source(const CollectionKey& key,
                                                                const std::string& source_id,
                                                                std::span<const OutboxEvent> events) {
  state_.locked([&](RecordSourceState& s, LockedStore& lock) {
    s.sources.erase(source_key(key, source_id));
    s.people.erase(source_key(key, source_id));
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<RecordSourceKey>> MemoryRecordSourceStore::list_record_source_keys() {
  return state_.locked([&](RecordSourceState& s) {
    std::vector<RecordSourceKey> out;
    for (const auto& [key, source] : s.sources) out.push_back(key);
    return out;
  });
}

StoreResult<std::map<std::string, std::string>> MemoryRecordSourceStore::get_source_people(
    const CollectionKey& key, const std::string& source_id) {
  return state_.locked([&](RecordSourceState& s) {
    return copy_of(s.people, source_key(key, source_id)).value_or(std::map<std::string, std::string>{});
  });
}

StoreResult<void> MemoryRecordSourceStore::put_source_people(const CollectionKey& key, const std::string& source_id,
                                                             const std::map<std::string, std::string>& people,
                                                             std::span<const OutboxEvent> events) {
  state_.locked([&](RecordSourceState& s, LockedStore& lock) {
    s.people.insert_or_assign(source_key(key, source_id), people);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<void> MemoryRecordSourceStore::finish_comment_write(const StoredComment& comment,
                                                                std::span<const OutboxEvent> events) {
  state_.locked([&](RecordSourceState&, LockedStore& lock) {
    RecordState& records = records_.in(lock);
    records.pending_comment_writes.erase(PendingCommentKey{comment.organisation_id, comment.workspace_id,
                                                           comment.collection_id, comment.record_id, comment.id});
    store_record_comment(records, comment);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<std::vector<PendingCommentWrite>> MemoryRecordSourceStore::list_pending_comment_writes(
    const CollectionKey& key) {
  return state_.locked([&](RecordSourceState&, LockedStore& lock) {
    std::vector<PendingCommentWrite> out;
    for_each_with_prefix(records_.in(lock).pending_comment_writes,
                         std::tie(key.organisation_id, key.workspace_id, key.collection_id),
                         [&](const PendingCommentKey& e) { out.push_back({std::get<3>(e), std::get<4>(e)}); });
    return out;
  });
}

StoreResult<std::optional<GithubWebhookRecord>> MemoryRecordSourceStore::get_github_webhook(const std::string& id) {
  return state_.locked([&](RecordSourceState& s) { return copy_of(s.webhooks, id); });
}

StoreResult<std::vector<GithubWebhookRecord>> MemoryRecordSourceStore::list_github_webhooks(
    const std::string& organisation_id, const std::string& workspace_id) {
  return state_.locked([&](RecordSourceState& s) {
    std::vector<GithubWebhookRecord> out;
    for (const auto& [id, webhook] : s.webhooks)
      if (webhook.organisation_id == organisation_id && webhook.workspace_id == workspace_id) out.push_back(webhook);
    return out;
  });
}

StoreResult<bool> MemoryRecordSourceStore::put_github_webhook(const GithubWebhookRecord& webhook,
                                                              std::optional<std::uint64_t> expected_revision,
                                                              std::span<const OutboxEvent> events) {
  return state_.locked([&](RecordSourceState& s, LockedStore& lock) {
    if (!guarded_put(s.webhooks, webhook.id, webhook, expected_revision)) return true;
    lock.append_outbox(events);
    return false;
  });
}

StoreResult<void> MemoryRecordSourceStore::delete_github_webhook(const std::string& id,
                                                                 std::span<const OutboxEvent> events) {
  state_.locked([&](RecordSourceState& s, LockedStore& lock) {
    s.webhooks.erase(id);
    lock.append_outbox(events);
  });
  return {};
}

StoreResult<bool> MemoryRecordSourceStore::record_webhook_delivery(const std::string& webhook_id,
                                                                   const std::string& delivery_id,
                                                                   Instant received_at) {
  // First only for the call that inserted it: a repeat on the same clock tick is still a repeat.
  return state_.locked([&](RecordSourceState& s) {
    return s.deliveries.try_emplace({webhook_id, delivery_id}, received_at).second;
  });
}

}  // namespace ruk::store::memory
