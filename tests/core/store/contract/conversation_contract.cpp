// Contract of ConversationStore: conversation pages, the message log with its position
// conflicts, and the single run claim.
#include "contract/contract_base.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/people_store.hpp"

namespace ruk::store::testing {

class ConversationContract : public StoreContract {
 protected:
  ConversationStore& conversations() { return *stores().conversation_store; }
  std::vector<std::int64_t> seqs(const StoreResult<std::vector<StoredMessage>>& r) {
    std::vector<std::int64_t> out;
    for (const auto& m : r.value()) out.push_back(m.seq);
    return out;
  }
};

TEST_P(ConversationContract, MessagePositionsAreClaimedOnce) {
  auto& c = conversations();
  ASSERT_TRUE(c.append_message("org", "c1", make_message("m0", 0)).has_value());
  ASSERT_TRUE(c.append_message("org", "c1", make_message("m0", 0)).has_value());  // a retry of the same message
  RUK_EXPECT_CONFLICT(c.append_message("org", "c1", make_message("other", 0)), "conversation message");
  EXPECT_EQ(c.get_message("org", "c1", 0).value()->id, "m0");
  for (std::int64_t seq : {1, 2, 5}) ASSERT_TRUE(c.append_message("org", "c1", make_message("m" + std::to_string(seq), seq)).has_value());
  EXPECT_EQ(seqs(c.list_messages("org", "c1")), (std::vector<std::int64_t>{0, 1, 2, 5}));
  EXPECT_EQ(c.get_last_message("org", "c1").value()->seq, 5);
  EXPECT_EQ(seqs(c.list_latest_messages("org", "c1", 3)), (std::vector<std::int64_t>{5, 2, 1}));
  EXPECT_EQ(seqs(c.list_first_messages("org", "c1", 3)), (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_TRUE(c.list_first_messages("org", "c1", 0).value().empty());
  EXPECT_FALSE(c.get_last_message("org", "empty").value().has_value());
}

// A retried append looks its message up by id, so the lookup must find the whole row wherever it sits.
TEST_P(ConversationContract, MessagesAreFoundById) {
  auto& c = conversations();
  for (std::int64_t seq : {0, 1, 2}) ASSERT_TRUE(c.append_message("org", "c1", make_message("m" + std::to_string(seq), seq)).has_value());
  auto found = c.find_message("org", "c1", "m1").value();
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, make_message("m1", 1));
  EXPECT_FALSE(c.find_message("org", "c1", "missing").value().has_value());
  EXPECT_FALSE(c.find_message("org", "c2", "m1").value().has_value());
}

TEST_P(ConversationContract, ConversationsArePagedByIdAndScopedBySpace) {
  auto& c = conversations();
  for (const char* id : {"a", "b", "c"}) ASSERT_TRUE(c.put_conversation(make_conversation(id), {}).has_value());
  ASSERT_TRUE(c.insert_conversation(make_conversation("z", "u1", std::nullopt)).has_value());
  auto first = c.list_user_conversations("org", "ws", "u1", PageRequest{std::nullopt, 2}).value();
  ASSERT_EQ(first.items.size(), 2u);
  EXPECT_EQ(first.items[0].id, "c");
  EXPECT_EQ(first.next_cursor, "b");
  auto rest = c.list_user_conversations("org", "ws", "u1", PageRequest{first.next_cursor, 2}).value();
  ASSERT_EQ(rest.items.size(), 1u);
  EXPECT_EQ(rest.items[0].id, "a");
  EXPECT_FALSE(rest.next_cursor.has_value());
  EXPECT_EQ(c.list_conversations_of_user("org", "u1").value().size(), 4u);

  auto& people = *stores().people_store;
  auto org_page = people.list_organisation_conversations("org", PageRequest{std::string("b"), 10}).value();
  ASSERT_EQ(org_page.items.size(), 2u);
  EXPECT_EQ(org_page.items[0].id, "c");
}

TEST_P(ConversationContract, TargetedUpdates) {
  auto& c = conversations();
  ConversationRecord rec = make_conversation("c1");
  rec.agent_id = "agent";
  ASSERT_TRUE(c.put_conversation(rec, {}).has_value());
  EXPECT_FALSE(c.clear_conversation_agent("org", "c1", "other").value());
  EXPECT_TRUE(c.clear_conversation_agent("org", "c1", "agent").value());
  EXPECT_FALSE(c.get_conversation("org", "c1").value()->agent_id.has_value());
  EXPECT_FALSE(c.clear_conversation_agent("org", "c1", "agent").value());

  const ReplyStats stats{7, true, 3, now(), ActorRef{ActorType::kAgent, "a"}, std::vector<std::string>{"x"}};
  ASSERT_TRUE(c.set_reply_state("org", "c1", stats).has_value());
  EXPECT_EQ(c.get_conversation("org", "c1").value()->reply_stats, stats);
  ASSERT_TRUE(c.set_reply_state("org", "missing", stats).has_value());
  EXPECT_FALSE(c.get_conversation("org", "missing").value().has_value());
}

TEST_P(ConversationContract, OneRunHoldsTheClaim) {
  auto& c = conversations();
  const StoredClaim mine{"r1", std::string("client-1"), now().plus(std::chrono::nanoseconds(7))};
  EXPECT_FALSE(c.claim_conversation_run("org", "c1", mine).value().has_value());
  EXPECT_FALSE(c.claim_conversation_run("org", "c1", StoredClaim{"r1", std::string("client-2"), now()})
                   .value()
                   .has_value());
  const StoredClaim theirs{"r2", std::nullopt, now()};
  EXPECT_EQ(c.claim_conversation_run("org", "c1", theirs).value(), mine);

  ASSERT_TRUE(c.delete_conversation_run("org", "c1", "r2").has_value());  // not the holder: nothing happens
  EXPECT_EQ(c.claim_conversation_run("org", "c1", theirs).value(), mine);

  clock().advance(std::chrono::seconds(3));
  EXPECT_TRUE(c.renew_conversation_run("org", "c1", "r1").value());
  EXPECT_FALSE(c.renew_conversation_run("org", "free", "r1").value());
  ASSERT_TRUE(c.release_conversation_claim("org", "c1", mine).has_value());  // stale copy: kept
  auto held = c.claim_conversation_run("org", "c1", theirs).value();
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->claimed_at, now());
  StoredClaim current = *held;
  current.client_message_id = "whatever";
  ASSERT_TRUE(c.release_conversation_claim("org", "c1", current).has_value());
  EXPECT_FALSE(c.claim_conversation_run("org", "c1", theirs).value().has_value());
}

RUK_STORE_CONTRACT(ConversationContract);

}  // namespace ruk::store::testing
