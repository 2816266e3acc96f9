// Chat placeholders' side tables in the SQLite store: the message index, erasures, per-conversation
// leases and links to people.
#include <gtest/gtest.h>

#include "record_builders.hpp"
#include "ruk/core/store/chat_mirror_store.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/sqlite/rows.hpp"
#include "sqlite/sqlite_harness.hpp"

namespace ruk::store::testing {
namespace {

using sqlite::Connection;
using namespace std::chrono_literals;

class SqlitePlaceholderTest : public ::testing::Test {
 protected:
  void SetUp() override { h = SqliteFactory::make(); }
  ChatMirrorStore& s() { return *h->stores.chat_mirror_store; }
  std::vector<std::string> outbox() {
    auto page = h->stores.outbox_store->list_unpublished_outbox(0, std::nullopt, Instant::max(), 100).value();
    std::vector<std::string> ids;
    for (const auto& e : page.events) ids.push_back(e.id);
    return ids;
  }

  std::unique_ptr<SqliteHarness> h;
};

TEST_F(SqlitePlaceholderTest, LeasesAreTakenOverOnlyOnceExpired) {
  auto& st = s();
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "c", "first", 30s).value());
  EXPECT_FALSE(st.acquire_placeholder_lease("o", "c", "second", 30s).value());
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "other", "second", 30s).value());
  h->clock->advance(20s);
  // Acquiring again keeps the first expiry; only renewal extends it.
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "c", "first", 30s).value());
  h->clock->advance(10s);
  EXPECT_FALSE(st.renew_placeholder_lease("o", "c", "first", 30s).value());
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "c", "second", 30s).value());
  EXPECT_FALSE(st.renew_placeholder_lease("o", "c", "first", 30s).value());
  st.release_placeholder_lease("o", "c", "first").value();
  EXPECT_FALSE(st.acquire_placeholder_lease("o", "c", "first", 30s).value());

  h->clock->advance(29s);
  EXPECT_TRUE(st.renew_placeholder_lease("o", "c", "second", 30s).value());
  h->clock->advance(29s);
  EXPECT_FALSE(st.acquire_placeholder_lease("o", "c", "first", 30s).value());
  st.release_placeholder_lease("o", "c", "second").value();
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "c", "first", 30s).value());

  // An expired lease nobody took over is lost all the same; a time to live too long to hold
  // saturates instead of expiring at once.
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "d", "x", 1s).value());
  h->clock->advance(1s);
  EXPECT_FALSE(st.renew_placeholder_lease("o", "d", "x", 30s).value());
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "e", "x", Ttl::max()).value());
  h->clock->advance(std::chrono::hours(24 * 365));
  EXPECT_FALSE(st.acquire_placeholder_lease("o", "e", "y", 30s).value());
}

TEST_F(SqlitePlaceholderTest, MessagesAndErasures) {
  auto& st = s();
  const MessageRef m1{"c1", "m1"}, m2{"c1", "m2"}, m3{"c2", "m1"}, m4{"c2", "m2"};
  for (const auto& m : {m4, m2, m1, m3}) st.put_placeholder_message("o", "p", m).value();
  st.put_placeholder_message("o", "q", m1).value();
  const Instant first = h->clock->now();
  h->clock->advance(5s);
  st.put_placeholder_message("o", "p", m1).value();
  EXPECT_EQ(st.get_placeholder_message_indexed_at("o", "p", m1).value(), first.plus(5s));
  EXPECT_EQ(st.get_placeholder_message_indexed_at("o", "p", m2).value(), first);
  EXPECT_FALSE(st.get_placeholder_message_indexed_at("o", "p", MessageRef{"c9", "m"}).value().has_value());
  EXPECT_EQ(st.list_placeholder_messages("o", "p").value(), (std::vector<MessageRef>{m1, m2, m3, m4}));
  EXPECT_EQ(st.list_conversation_placeholder_messages("o", "c1").value(),
            (std::vector<PlaceholderMessage>{{"p", "m1"}, {"p", "m2"}, {"q", "m1"}}));

  EXPECT_FALSE(st.get_placeholder_erasure("o", "p").value().has_value());
  EXPECT_EQ(st.ensure_placeholder_erasure("o", "p", {"alias-1", 0}).value(), (PlaceholderErasure{"alias-1", 0}));
  EXPECT_EQ(st.ensure_placeholder_erasure("o", "p", {"alias-2", 0}).value(), (PlaceholderErasure{"alias-1", 0}));
  const MessageRef batch[] = {m1, m2, m4};
  st.record_placeholder_erasure("o", "p", {"alias-1", 3}, batch).value();
  EXPECT_EQ(st.list_placeholder_messages("o", "p").value(), std::vector<MessageRef>{m3});
  EXPECT_EQ(st.list_placeholder_messages("o", "q").value(), std::vector<MessageRef>{m1});
  st.record_placeholder_erasure("o", "p", {"alias-1", 4294967295u}, {}).value();
  EXPECT_EQ(st.get_placeholder_erasure("o", "p").value(), (PlaceholderErasure{"alias-1", 4294967295u}));
  st.remove_placeholder_message("o", "p", m3).value();
  st.remove_placeholder_message("o", "p", m3).value();
  EXPECT_TRUE(st.list_placeholder_messages("o", "p").value().empty());

  const OutboxEvent done[] = {make_event("erased")};
  st.delete_placeholder_erasure("o", "p", done).value();
  EXPECT_FALSE(st.get_placeholder_erasure("o", "p").value().has_value());
  EXPECT_EQ(outbox(), std::vector<std::string>{"erased"});

  // A count outside what the record holds fails the read.
  auto r = h->store->database().with_read([](Connection& c) {
    return c.exec_script("INSERT INTO chat_placeholder_erasures VALUES ('o', 'bad', 'x', 4294967296)");
  });
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(st.get_placeholder_erasure("o", "bad").has_value());
}

TEST_F(SqlitePlaceholderTest, DeletingAPlaceholderLeavesItsSideRows) {
  auto& st = s();
  const PlaceholderRecord p{"p", "o", Platform::kSlack, "T1", "U1", "Ana", h->clock->now()};
  st.put_placeholder(p, {}).value();
  EXPECT_EQ(st.get_placeholder("o", "p").value(), p);
  st.put_placeholder_message("o", "p", {"c", "m"}).value();
  for (const char* id : {"p", "b", "p"}) st.add_user_placeholder("o", "u", id).value();
  EXPECT_EQ(st.list_user_placeholders("o", "u").value(), (std::vector<std::string>{"b", "p"}));

  const OutboxEvent gone[] = {make_event("gone")};
  st.delete_placeholder("o", "p", gone).value();
  st.delete_placeholder("o", "p", {}).value();
  EXPECT_FALSE(st.get_placeholder("o", "p").value().has_value());
  EXPECT_EQ(st.list_placeholder_messages("o", "p").value().size(), 1u);
  EXPECT_EQ(outbox(), std::vector<std::string>{"gone"});
  st.remove_user_placeholder("o", "u", "p").value();
  EXPECT_EQ(st.list_user_placeholders("o", "u").value(), std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace ruk::store::testing
