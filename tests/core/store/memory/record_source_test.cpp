// GitHub record sources: guarded upserts, people links, comment write-backs finished in the record
// area, webhooks and delivery de-duplication.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/record_source_store.hpp"
#include "ruk/core/store/record_store.hpp"

namespace ruk::store::memory::testing {
namespace {

const CollectionKey kIssues{"o", "s", "issues"};

RecordSourceRecord source(std::uint64_t revision, const std::string& sync = "{}") {
  RecordSourceRecord r;
  r.organisation_id = "o";
  r.workspace_id = "s";
  r.collection_id = "issues";
  r.source_id = "gh";
  r.revision = revision;
  r.sync_json = sync;
  return r;
}

GithubWebhookRecord webhook(const std::string& id, const std::string& space, std::uint64_t revision) {
  GithubWebhookRecord w;
  w.id = id;
  w.organisation_id = "o";
  w.workspace_id = space;
  w.revision = revision;
  return w;
}

struct RecordSourceTest : MemoryStoreTest {
  RecordSourceStore& src = *stores.record_source_store;
  RecordStore& rs = *stores.record_store;
};

// One table walks the guarded upsert: (stored?, given record, expected revision) -> refused.
TEST_F(RecordSourceTest, GuardedUpsertOfASource) {
  struct Step {
    RecordSourceRecord given;
    std::optional<std::uint64_t> expected;
    bool refused;
  };
  const Step steps[] = {
      {source(1), 1, true},                      // nothing stored, a revision expected
      {source(1), std::nullopt, false},          // first write
      {source(1), 9, false},                     // unchanged rewrite: always goes ahead
      {source(2, R"({"a":1})"), std::nullopt, true},  // a change without the revision
      {source(2, R"({"a":1})"), 0, true},         // 0 counts as none
      {source(2, R"({"a":1})"), 5, true},         // stale
      {source(2, R"({"a":1})"), 1, false},        // the stored revision
  };
  int n = 0;
  for (const auto& step : steps) {
    const std::string id = "e" + std::to_string(n++);
    const auto ev = std::vector<OutboxEvent>{OutboxEvent{id, 0, "s", "o", "", {}, {}}};
    EXPECT_EQ(*src.put_record_source(step.given, step.expected, ev), step.refused) << "step " << n;
  }
  EXPECT_EQ(**src.get_record_source(kIssues, "gh"), source(2, R"({"a":1})"));
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e6"}));
  EXPECT_EQ(*src.list_record_source_keys(), (std::vector<RecordSourceKey>{{"o", "s", "issues", "gh"}}));

  ASSERT_TRUE(src.put_source_people(kIssues, "gh", {{"octo", "u1"}}, {}));
  EXPECT_EQ(*src.get_source_people(kIssues, "gh"), (std::map<std::string, std::string>{{"octo", "u1"}}));
  ASSERT_TRUE(src.delete_record_source(kIssues, "gh", events({"d1"})));
  ASSERT_TRUE(src.delete_record_source(kIssues, "gh", events({"d2"})));  // nothing left, events still go
  EXPECT_FALSE(src.get_record_source(kIssues, "gh")->has_value());
  EXPECT_TRUE(src.get_source_people(kIssues, "gh")->empty());
  EXPECT_EQ(outbox_ids().back(), "d2");
}

TEST_F(RecordSourceTest, FinishingACommentWriteEndsItsPendingEntryAndStoresIt) {
  StoredComment c;
  c.id = "c1";
  c.organisation_id = "o";
  c.workspace_id = "s";
  c.collection_id = "issues";
  c.record_id = "r1";
  c.author = {ActorType::kUser, "u1"};
  c.pending = true;
  ASSERT_TRUE(rs.put_record_comment(c, {}));
  StoredComment other = c;
  other.collection_id = "notes";
  ASSERT_TRUE(rs.put_record_comment(other, {}));
  EXPECT_EQ(*src.list_pending_comment_writes(kIssues), (std::vector<PendingCommentWrite>{{"r1", "c1"}}));

  StoredComment written = c;
  written.remote_url = "https://github.example/c1";
  ASSERT_TRUE(src.finish_comment_write(written, events({"e1"})));
  EXPECT_TRUE(src.list_pending_comment_writes(kIssues)->empty());
  EXPECT_EQ(rs.list_record_comments(kIssues, "r1")->front(), written);
  EXPECT_EQ(src.list_pending_comment_writes({"o", "s", "notes"})->size(), 1u);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1"}));
}

TEST_F(RecordSourceTest, WebhooksAndTheirDeliveries) {
  EXPECT_FALSE(*src.put_github_webhook(webhook("w2", "s", 1), std::nullopt, {}));
  EXPECT_FALSE(*src.put_github_webhook(webhook("w1", "s", 1), std::nullopt, {}));
  EXPECT_FALSE(*src.put_github_webhook(webhook("w3", "t", 1), std::nullopt, {}));
  EXPECT_TRUE(*src.put_github_webhook(webhook("w1", "s", 2), 7, events({"refused"})));
  EXPECT_FALSE(*src.put_github_webhook(webhook("w1", "s", 2), 1, {}));
  const auto listed = *src.list_github_webhooks("o", "s");
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0], webhook("w1", "s", 2));
  EXPECT_EQ(listed[1].id, "w2");
  ASSERT_TRUE(src.delete_github_webhook("w1", events({"e1"})));
  ASSERT_TRUE(src.delete_github_webhook("w1", events({"e2"})));
  EXPECT_FALSE(src.get_github_webhook("w1")->has_value());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2"}));

  // A delivery is first only for the call that recorded it, also on the same clock tick.
  EXPECT_TRUE(*src.record_webhook_delivery("w1", "d", at_ms(1)));
  EXPECT_FALSE(*src.record_webhook_delivery("w1", "d", at_ms(1)));
  EXPECT_FALSE(*src.record_webhook_delivery("w1", "d", at_ms(2)));
  EXPECT_TRUE(*src.record_webhook_delivery("w2", "d", at_ms(2)));
}

}  // namespace
}  // namespace ruk::store::memory::testing
