// The record area of the memory store's state: records of collections, the record and people
// indexes with their per-record entries, the deferred index queue, comments with their pending
// GitHub writes, key claims, usage counters and due marks. Guarded by the store's mutex.
#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ruk/base/time.hpp"
#include "ruk/core/store/record_store.hpp"

namespace ruk::store::memory {

using RecordKey = std::tuple<std::string, std::string, std::string, std::string>;  // (org, space, collection, id)
// (org, space, collection, field, value, record id)
using IndexEntryKey = std::tuple<std::string, std::string, std::string, std::string, std::string, std::string>;
// (org, user, space, collection, record id, role)
using PersonEntryKey = std::tuple<std::string, std::string, std::string, std::string, std::string, std::string>;
// (org, space, collection, record id, comment id)
using PendingCommentKey = std::tuple<std::string, std::string, std::string, std::string, std::string>;

// The index upkeep of one record write, applied with the write or later by a flush.
struct IndexWork {
  RecordKey record;
  std::vector<RecordIndexEntry> index_add;
  std::vector<RecordIndexEntry> index_remove;
  std::vector<RecordPersonEntry> people_add;
  std::vector<RecordPersonEntry> people_remove;
  std::vector<OutboxEvent> events;
};

struct RecordState {
  std::map<RecordKey, StoredRecord> records;
  std::set<IndexEntryKey> record_index;
  std::set<PersonEntryKey> people_index;
  // Each record's entries in the two indexes, kept in step with them, so that a record's entries
  // are removed without a walk of the whole index.
  std::map<RecordKey, std::set<RecordIndexEntry>> index_of_record;
  std::map<RecordKey, std::set<RecordPersonEntry>> people_of_record;
  std::deque<IndexWork> deferred;
  // Tests turn it on: writes then queue their index upkeep and events until a flush.
  bool defer_record_index = false;
  // Keyed by the whole record key, space included, so two spaces' comments never meet.
  std::map<RecordKey, std::map<std::string, StoredComment>> comments;
  std::set<PendingCommentKey> pending_comment_writes;
  std::map<CollectionKey, std::map<std::string, RecordKeyClaim>> key_claims;
  std::map<CollectionKey, CollectionUsage> usage;
  std::map<CollectionKey, Instant> due;
};

}  // namespace ruk::store::memory
