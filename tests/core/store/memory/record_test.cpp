// Records of collections: guarded writes with their indexes, usage and events in one step, index
// scans, shards, deferred index upkeep, comments, key claims, due marks, people and purges.
#include <gtest/gtest.h>

#include <set>

#include "memory_fixture.hpp"
#include "ruk/core/store/codec/body_codec.hpp"
#include "ruk/core/store/memory/memory_record_store.hpp"
#include "ruk/core/store/memory/state/record_state.hpp"
#include "ruk/core/store/record_store.hpp"

namespace ruk::store::memory::testing {
namespace {

const CollectionKey kTasks{"o", "s", "tasks"};

StoredRecord record(const std::string& id, std::uint64_t revision = 1, std::set<RecordIndexEntry> indexed = {},
                    std::set<RecordPersonEntry> people = {}, const CollectionKey& key = kTasks) {
  StoredRecord r;
  r.id = id;
  r.organisation_id = key.organisation_id;
  r.workspace_id = key.workspace_id;
  r.collection_id = key.collection_id;
  r.fields = R"({"title":"t"})";
  r.revision = revision;
  r.indexed = std::move(indexed);
  r.people = std::move(people);
  return r;
}

StoredComment comment(const std::string& id, const std::string& record_id, ActorRef author, bool pending = false,
                      const CollectionKey& key = kTasks) {
  StoredComment c;
  c.id = id;
  c.organisation_id = key.organisation_id;
  c.workspace_id = key.workspace_id;
  c.collection_id = key.collection_id;
  c.record_id = record_id;
  c.body = "body " + id;
  c.author = std::move(author);
  c.pending = pending;
  return c;
}

struct RecordTest : MemoryStoreTest {
  RecordStore& rs = *stores.record_store;

  bool create(const StoredRecord& r, std::initializer_list<const char*> ev = {}) {
    return *rs.write_record(record_write::Create{r}, events(ev));
  }
  bool update(const StoredRecord& current, const StoredRecord& next, std::initializer_list<const char*> ev = {}) {
    return *rs.write_record(record_write::Update{current, next}, events(ev));
  }
  bool remove(const StoredRecord& current, std::initializer_list<const char*> ev = {}) {
    return *rs.write_record(record_write::Delete{current}, events(ev));
  }
  std::vector<IndexHit> scan(IndexBound lower, IndexBound upper, std::uint32_t limit = 100, bool descending = false,
                             const std::string& field = "title") {
    return *rs.scan_record_index(kTasks, IndexScan{field, std::move(lower), std::move(upper), limit, descending});
  }
  std::vector<std::string> user_records(const std::string& user, const std::string& org = "o") {
    std::vector<std::string> out;
    const auto refs = *rs.list_user_records(org, user);
    for (const auto& ref : refs)
      out.push_back(ref.workspace_id + "/" + ref.record_id + "/" + ref.role);
    return out;
  }
  CollectionUsage usage(const CollectionKey& key = kTasks) {
    const auto entries = *rs.list_collection_usage(key.organisation_id, key.workspace_id);
    for (const auto& entry : entries)
      if (entry.collection_id == key.collection_id) return entry.usage;
    return {-99, -99};
  }
};

std::int64_t size_of(const StoredRecord& r) { return static_cast<std::int64_t>(write_body(r)->size()); }

// A refused write must leave the record, its indexes, the usage and the outbox exactly as they were.
TEST_F(RecordTest, GuardedWritesChangeEverythingOrNothing) {
  const StoredRecord a = record("a", 1, {{"title", "apple"}}, {{"u1", "created_by"}});
  EXPECT_FALSE(create(a, {"e1"}));
  EXPECT_TRUE(create(record("a", 7), {"refused"}));  // the key is taken

  StoredRecord a2 = record("a", 2, {{"title", "avocado"}}, {{"u1", "created_by"}, {"u2", "updated_by"}});
  EXPECT_TRUE(update(record("a", 0), a2, {"refused"}));  // stale revision
  EXPECT_TRUE(update(record("zz", 1), record("zz", 2), {"refused"}));  // no such record
  EXPECT_EQ(**rs.get_record(kTasks, "a"), a);
  EXPECT_EQ(usage(), (CollectionUsage{1, size_of(a)}));

  a2.revision = 41;  // whatever the caller puts in next is stored: the store never raises it
  EXPECT_FALSE(update(a, a2, {"e2"}));
  EXPECT_EQ(**rs.get_record(kTasks, "a"), a2);
  EXPECT_EQ(usage(), (CollectionUsage{1, size_of(a2)}));
  // Only the changed pair moved in the index; the people index follows the new set.
  EXPECT_EQ(scan(index_bound::Unbounded{}, index_bound::Unbounded{}), (std::vector<IndexHit>{{"avocado", "a"}}));
  EXPECT_EQ(user_records("u2"), (std::vector<std::string>{"s/a/updated_by"}));

  EXPECT_TRUE(remove(a, {"refused"}));  // the caller's copy is stale
  EXPECT_FALSE(remove(a2, {"e3"}));
  EXPECT_TRUE(remove(a2, {"refused"}));  // already gone
  EXPECT_FALSE(rs.get_record(kTasks, "a")->has_value());
  EXPECT_TRUE(scan(index_bound::Unbounded{}, index_bound::Unbounded{}).empty());
  EXPECT_TRUE(user_records("u1").empty());
  EXPECT_EQ(usage(), (CollectionUsage{0, 0}));  // the entry stays at zero
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3"}));
}

TEST_F(RecordTest, UsageCountsTheCallersRecordsAndAdjustsFreely) {
  const StoredRecord a = record("a"), b = record("b"), c = record("c", 1, {{"title", "long value here"}});
  create(a);
  create(b);
  create(c);
  remove(b);
  EXPECT_EQ(usage(), (CollectionUsage{2, size_of(a) + size_of(c)}));
  const CollectionKey fresh{"o", "s", "fresh"};
  ASSERT_TRUE(rs.adjust_collection_usage(fresh, -1, -10));
  EXPECT_EQ(usage(fresh), (CollectionUsage{-1, -10}));  // nothing clamps
  create(record("x", 1, {}, {}, {"o", "other-space", "tasks"}));
  const auto listed = *rs.list_collection_usage("o", "s");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].collection_id, "fresh");
  EXPECT_EQ(listed[1].collection_id, "tasks");
  EXPECT_EQ(*rs.list_record_collections(),
            (std::vector<CollectionKey>{{"o", "other-space", "tasks"}, fresh, kTasks}));
}

// The size is the stored form's length; every optional part appears only when present, and the
// form reads back to the same record.
TEST_F(RecordTest, StoredFormIsTheRecordsSize) {
  StoredRecord r = record("r1", 3, {{"title", "x"}}, {{"u1", "created_by"}});
  r.schema = "h1";
  r.created_by = {ActorType::kUser, "u1"};
  r.created_at = at_ms(1'700'000'000'000);
  r.updated_by = {ActorType::kAgent, "ag"};
  r.updated_at = at_ns(1'700'000'000'123'456'789);
  EXPECT_EQ(*write_body(r),
            R"({"id":"r1","organisation_id":"o","workspace_id":"s","collection_id":"tasks","fields":{"title":"t"},)"
            R"("schema":"h1","source":{"provider":"ruk"},"created_by":{"type":"user","id":"u1"},)"
            R"("created_at":"2023-11-14T22:13:20Z","updated_by":{"type":"agent","id":"ag"},)"
            R"("updated_at":"2023-11-14T22:13:20.123456789Z","revision":3,"indexed":[{"field":"title","value":"x"}],)"
            R"("people":[{"user_id":"u1","role":"created_by"}]})");
  EXPECT_EQ(*read_body<StoredRecord>(*write_body(r)), r);

  r.source = GithubItemRef{"src", "conn", "acme/app", 42, "N1", "https://x", std::nullopt, {"octo"}};
  r.origin = RecordOrigin{"run", "ask", 2};
  r.ranks = {{"board", "m"}};
  r.sync = RecordSync{at_ms(5), PendingRemoteWrite{"w", R"({"a":1})", "{}", std::nullopt, {}, at_ms(6)}, {}, {}};
  const std::string full = *write_body(r);
  EXPECT_NE(full.find(R"("source":{"provider":"github","source_id":"src","connection":"conn","repo":"acme/app",)"
                      R"("number":42,"node_id":"N1","url":"https://x","logins":["octo"]})"),
            std::string::npos);
  EXPECT_NE(full.find(R"("origin":{"kind":"ask","run_id":"run","ask_id":"ask","index":2},"ranks":{"board":"m"},)"
                      R"("sync":{"remote_updated_at":"1970-01-01T00:00:00.005Z","pending":{"write_id":"w",)"
                      R"("fields":{"a":1},"before":{},"by":{"type":"user","id":""},"at":"1970-01-01T00:00:00.006Z"}},)"),
            std::string::npos);
  EXPECT_EQ(*read_body<StoredRecord>(full), r);

  // Values that are not JSON cannot be written: such a record counts no bytes.
  StoredRecord broken = record("bad");
  broken.fields = "{not json";
  EXPECT_FALSE(write_body(broken));
  EXPECT_FALSE(create(broken));
  EXPECT_EQ(usage(), (CollectionUsage{1, 0}));
}

TEST_F(RecordTest, ReadsByIdsAndByShard) {
  for (const char* id : {"r1", "r2", "abc", "record-42"}) create(record(id));
  create(record("r1", 1, {}, {}, {"o", "s2", "tasks"}));  // same id, other space
  const std::vector<std::string> ids{"r2", "missing", "abc", "r2"};
  std::vector<std::string> got;
  const auto found = *rs.get_records(kTasks, ids);
  for (const auto& r : found) got.push_back(r.id);
  EXPECT_EQ(got, (std::vector<std::string>{"r2", "abc", "r2"}));

  // Fixed vectors: CRC-32 (zlib) modulo 16.
  EXPECT_EQ(record_shard("r1"), 1u);
  EXPECT_EQ(record_shard("r2"), 11u);
  EXPECT_EQ(record_shard("abc"), 2u);
  EXPECT_EQ(record_shard("record-42"), 10u);
  std::multiset<std::string> all;
  for (std::uint32_t shard = 0; shard < 17; ++shard) {
    const auto in_shard = *rs.list_shard_records(kTasks, shard, std::nullopt, 100);
    for (const auto& r : in_shard) {
      EXPECT_EQ(record_shard(r.id), shard);
      all.insert(r.id);
    }
  }
  EXPECT_EQ(all, (std::multiset<std::string>{"abc", "r1", "r2", "record-42"}));
  EXPECT_TRUE(rs.list_shard_records(kTasks, 1, std::nullopt, 0)->empty());
  EXPECT_TRUE(rs.list_shard_records(kTasks, 1, std::string("r1"), 10)->empty());  // strictly after
  EXPECT_EQ(rs.list_shard_records(kTasks, 1, std::string("r0"), 10)->size(), 1u);
}

TEST_F(RecordTest, IndexScansHonourBoundsDirectionAndLimit) {
  create(record("r1", 1, {{"title", "a"}, {"due", "1"}}));
  create(record("r2", 1, {{"title", "b"}}));
  create(record("r3", 1, {{"title", "b"}}));
  create(record("r4", 1, {{"title", "c"}}));
  create(record("r5", 1, {{"title", "\xc3\xa9"}}));  // "é": bytes above 0x7f sort after ASCII
  create(record("r9", 1, {{"title", "b"}}, {}, {"o", "s", "notes"}));
  using namespace index_bound;
  const std::vector<IndexHit> ascending{{"a", "r1"}, {"b", "r2"}, {"b", "r3"}, {"c", "r4"}, {"\xc3\xa9", "r5"}};
  EXPECT_EQ(scan(Unbounded{}, Unbounded{}), ascending);
  EXPECT_EQ(scan(Unbounded{}, Unbounded{}, 2, true), (std::vector<IndexHit>{{"\xc3\xa9", "r5"}, {"c", "r4"}}));
  struct Case {
    IndexBound lower, upper;
    std::vector<IndexHit> hits;
  };
  const Case cases[] = {
      {Inclusive{"b"}, Unbounded{}, {{"b", "r2"}, {"b", "r3"}, {"c", "r4"}, {"\xc3\xa9", "r5"}}},
      {Exclusive{"b"}, Inclusive{"c"}, {{"c", "r4"}}},
      {Position{"b", "r2"}, Exclusive{"c"}, {{"b", "r3"}}},  // skips (b, r2) and every smaller id
      {Unbounded{}, Position{"b", "r3"}, {{"a", "r1"}, {"b", "r2"}}},
      {Inclusive{"c"}, Exclusive{"c"}, {}},  // an empty range
      {Exclusive{"z"}, Inclusive{"a"}, {}},  // a reversed one
  };
  for (const auto& c : cases) EXPECT_EQ(scan(c.lower, c.upper), c.hits);
  EXPECT_EQ(scan(Unbounded{}, Unbounded{}, 5, false, "due"), (std::vector<IndexHit>{{"1", "r1"}}));
  EXPECT_TRUE(scan(Unbounded{}, Unbounded{}, 0).empty());
}

// With upkeep deferred, the records change at once but the indexes and the outbox only on a flush.
TEST_F(RecordTest, DeferredIndexUpkeepWaitsForTheFlush) {
  EXPECT_EQ(*rs.flush_record_index(), 0u);
  with_state<RecordState>([](RecordState& s) { s.defer_record_index = true; });
  const StoredRecord a = record("a", 1, {{"title", "x"}}, {{"u1", "created_by"}});
  create(a, {"e1"});
  ASSERT_TRUE(rs.get_record(kTasks, "a")->has_value());
  EXPECT_EQ(usage().records, 1);
  EXPECT_TRUE(scan(index_bound::Unbounded{}, index_bound::Unbounded{}).empty());
  EXPECT_TRUE(outbox_ids().empty());

  // A rebuild meanwhile inserts the waiting entry; the later flush adds nothing more.
  const std::vector<std::string> title{"title"};
  EXPECT_EQ(*rs.rebuild_record_index(kTasks, title), (IndexRebuild{1, 0}));
  create(record("b", 1, {{"title", "y"}}), {"e2"});
  EXPECT_EQ(*rs.flush_record_index(), 2u);
  EXPECT_EQ(*rs.flush_record_index(), 0u);
  EXPECT_EQ(scan(index_bound::Unbounded{}, index_bound::Unbounded{}),
            (std::vector<IndexHit>{{"x", "a"}, {"y", "b"}}));
  EXPECT_EQ(user_records("u1"), (std::vector<std::string>{"s/a/created_by"}));
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2"}));
}

TEST_F(RecordTest, RebuildBringsNamedFieldsInLineWithTheStoredEntries) {
  create(record("a", 1, {{"title", "x"}, {"due", "1"}}));
  const std::vector<std::string> both{"title", "due"};
  EXPECT_EQ(*rs.rebuild_record_index(kTasks, both), (IndexRebuild{0, 0}));
  EXPECT_EQ(*rs.rebuild_record_index(kTasks, std::vector<std::string>{}), (IndexRebuild{0, 0}));
  // Drift the index by hand: a stray entry and a lost one.
  with_state<RecordState>([](RecordState& s) {
    s.record_index.emplace("o", "s", "tasks", "title", "stray", "a");
    s.record_index.erase(IndexEntryKey{"o", "s", "tasks", "due", "1", "a"});
  });
  const std::vector<std::string> title{"title"};
  EXPECT_EQ(*rs.rebuild_record_index(kTasks, title), (IndexRebuild{0, 1}));
  EXPECT_EQ(*rs.rebuild_record_index(kTasks, both), (IndexRebuild{1, 0}));
  EXPECT_EQ(scan(index_bound::Unbounded{}, index_bound::Unbounded{}), (std::vector<IndexHit>{{"x", "a"}}));
}

TEST_F(RecordTest, CommentsAreKeyedByTheWholeRecordKey) {
  const CollectionKey other_space{"o", "s2", "tasks"};
  create(record("r"));
  ASSERT_TRUE(rs.put_record_comment(comment("c2", "r", {ActorType::kUser, "u1"}, true), events({"e1"})));
  ASSERT_TRUE(rs.put_record_comment(comment("c1", "r", {ActorType::kAgent, "ag"}), events({"e2"})));
  ASSERT_TRUE(rs.put_record_comment(comment("c1", "r", {ActorType::kAgent, "ag"}, false, other_space), {}));
  StoredComment replaced = comment("c1", "r", {ActorType::kAgent, "ag"});
  replaced.body = "edited";
  ASSERT_TRUE(rs.put_record_comment(replaced, {}));

  const auto listed = *rs.list_record_comments(kTasks, "r");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], replaced);
  EXPECT_EQ(listed[1].id, "c2");
  EXPECT_EQ(rs.list_record_comments(other_space, "r")->size(), 1u);  // never mixed with the other space's
  EXPECT_EQ(user_records("u1"), (std::vector<std::string>{"s/r/commenter"}));
  EXPECT_TRUE(user_records("ag").empty());  // only users count as commenters

  // Deleting the record takes its comments, pending writes and commenter entries, not the other space's.
  EXPECT_FALSE(remove(record("r")));
  EXPECT_TRUE(rs.list_record_comments(kTasks, "r")->empty());
  EXPECT_TRUE(user_records("u1").empty());
  EXPECT_TRUE(with_state<RecordState>([](RecordState& s) { return s.pending_comment_writes.empty(); }));
  EXPECT_EQ(rs.list_record_comments(other_space, "r")->size(), 1u);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2"}));
}

TEST_F(RecordTest, KeyClaimsNameOneRecordPerValue) {
  const CollectionKey other{"o", "s", "other"};
  const RecordKeyClaim first = *rs.claim_record_key(kTasks, "K-1", "A", at_ms(1));
  EXPECT_EQ(first, (RecordKeyClaim{"K-1", "A", at_ms(1)}));
  EXPECT_EQ(*rs.claim_record_key(kTasks, "K-1", "A", at_ms(2)), first);  // same record: the first claim
  EXPECT_EQ(*rs.claim_record_key(kTasks, "K-1", "B", at_ms(3)), first);  // taken: answers the holder
  EXPECT_EQ(rs.claim_record_key(other, "K-1", "B", at_ms(3))->record_id, "B");  // collections never mix

  EXPECT_FALSE(*rs.move_record_key(kTasks, "K-1", "C", "B", at_ms(4)));  // A holds it, not C
  EXPECT_TRUE(*rs.move_record_key(kTasks, "K-1", "A", "B", at_ms(5)));
  EXPECT_TRUE(*rs.move_record_key(kTasks, "K-1", "A", "B", at_ms(6)));  // B holds it already: no change
  EXPECT_EQ(**rs.get_record_key(kTasks, "K-1"), (RecordKeyClaim{"K-1", "B", at_ms(5)}));
  EXPECT_FALSE(*rs.move_record_key(kTasks, "missing", "A", "B", at_ms(6)));
  EXPECT_FALSE(*rs.move_record_key({"o", "s", "none"}, "K-1", "A", "B", at_ms(6)));

  ASSERT_TRUE(rs.release_record_key(kTasks, "K-1", "A"));  // not the holder
  EXPECT_TRUE(rs.get_record_key(kTasks, "K-1")->has_value());
  rs.claim_record_key(kTasks, "K-0", "Z", at_ms(7));
  EXPECT_EQ(rs.list_record_keys(kTasks)->front().key, "K-0");
  ASSERT_TRUE(rs.release_record_key(kTasks, "K-1", "B"));
  EXPECT_FALSE(rs.get_record_key(kTasks, "K-1")->has_value());
  ASSERT_TRUE(rs.delete_record_keys(kTasks));
  EXPECT_TRUE(rs.list_record_keys(kTasks)->empty());
  EXPECT_EQ(rs.list_record_keys(other)->size(), 1u);
}

TEST_F(RecordTest, DueMarksIncludeTheirInstant) {
  const Instant t = at_ns(5'000'000'007);
  ASSERT_TRUE(rs.mark_collection_due(kTasks, t));
  EXPECT_TRUE(rs.list_due_collections(t.minus(std::chrono::nanoseconds(1)))->empty());
  EXPECT_EQ(*rs.list_due_collections(t), (std::vector<CollectionKey>{kTasks}));
  EXPECT_EQ(rs.list_due_collections(t.plus(std::chrono::nanoseconds(1)))->size(), 1u);
  ASSERT_TRUE(rs.clear_collection_due(kTasks));
  EXPECT_TRUE(rs.list_due_collections(Instant::max())->empty());
}

TEST_F(RecordTest, PeopleReferencesListAndEraseWithoutTouchingRecords) {
  const StoredRecord a = record("a", 1, {}, {{"u1", "created_by"}, {"u1", "field:owner"}});
  create(a);
  create(record("b", 1, {}, {{"u2", "created_by"}}, {"o", "s0", "tasks"}));
  create(record("c", 1, {}, {{"u1", "created_by"}}, {"o2", "s", "tasks"}));
  rs.put_record_comment(comment("c1", "b", {ActorType::kUser, "u1"}, false, {"o", "s0", "tasks"}), {});
  EXPECT_EQ(user_records("u1"), (std::vector<std::string>{"s/a/created_by", "s/a/field:owner", "s0/b/commenter"}));
  ASSERT_TRUE(rs.erase_user_records("o", "u1"));
  EXPECT_TRUE(user_records("u1").empty());
  EXPECT_EQ(user_records("u1", "o2").size(), 1u);  // another organisation's entries stay
  EXPECT_EQ(user_records("u2").size(), 1u);
  EXPECT_EQ(**rs.get_record(kTasks, "a"), a);  // the record keeps its people set
}

TEST_F(RecordTest, DeleteRecordsEmptiesACollectionInBatches) {
  for (int i = 0; i < 450; ++i) {
    const std::string id = "r" + std::to_string(1000 + i);
    create(record(id, 1, {{"title", id}}, {{"u1", "created_by"}}));
    if (i == 0) rs.put_record_comment(comment("c", id, {ActorType::kUser, "u2"}, true), {});
  }
  const CollectionKey kept{"o", "s", "kept"};
  create(record("k", 1, {{"title", "k"}}, {}, kept));
  rs.claim_record_key(kTasks, "K", "r1000", at_ms(1));

  EXPECT_EQ(*rs.delete_records(kTasks, 0), 0u);  // a limit of 0 changes nothing
  EXPECT_EQ(usage().records, 450);
  ASSERT_TRUE(rs.get_record_key(kTasks, "K")->has_value());

  EXPECT_EQ(*rs.delete_records(kTasks, 200), 200u);
  EXPECT_TRUE(rs.list_record_comments(kTasks, "r1000")->empty());
  EXPECT_TRUE(user_records("u2").empty());
  EXPECT_EQ(*rs.delete_records(kTasks, 200), 200u);
  EXPECT_EQ(*rs.delete_records(kTasks, 200), 50u);
  EXPECT_EQ(usage().records, 450);  // batches leave the counters to the last call
  ASSERT_TRUE(rs.get_record_key(kTasks, "K")->has_value());
  EXPECT_EQ(*rs.delete_records(kTasks, 200), 0u);
  EXPECT_EQ(usage().records, -99);  // the usage entry went
  EXPECT_FALSE(rs.get_record_key(kTasks, "K")->has_value());
  EXPECT_TRUE(scan(index_bound::Unbounded{}, index_bound::Unbounded{}).empty());
  EXPECT_TRUE(user_records("u1").empty());
  EXPECT_TRUE(with_state<RecordState>([](RecordState& s) {
    return s.pending_comment_writes.empty() && s.index_of_record.size() == 1 && s.people_of_record.empty();
  }));
  EXPECT_EQ(usage(kept).records, 1);
  EXPECT_EQ(*rs.delete_records({"o", "s", "never"}, 10), 0u);
}

}  // namespace
}  // namespace ruk::store::memory::testing
