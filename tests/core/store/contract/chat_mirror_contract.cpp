// Contract of ChatMirrorStore: mirrored messages and their updates, threads and the rows that go
// with them, platform rosters, hidden messages, once-only prompts, placeholders with their message
// index, erasures, per-conversation leases and links to people.
#include <chrono>

#include "contract/contract_base.hpp"
#include "ruk/core/store/chat_mirror_store.hpp"

namespace ruk::store::testing {

class ChatMirrorContract : public StoreContract {
 protected:
  ChatMirrorStore& mirror() { return *stores().chat_mirror_store; }
  MirrorMessageRecord message(const std::string& key, const std::string& conversation, const std::string& message_id) {
    MirrorMessageRecord m;
    m.platform_message_key = key;
    m.organisation_id = "o";
    m.conversation_id = conversation;
    m.message_id = message_id;
    m.origin = MirrorOrigin::kPlatform;
    m.platform = Platform::kSlack;
    m.channel = "C1";
    m.platform_message_id = key;
    m.platform_at = t0;
    m.created_at = t0;
    return m;
  }
  MirrorThreadRecord thread(const std::string& conversation, const std::string& thread_key) {
    return MirrorThreadRecord{"o", conversation, "w", "b", "i", Platform::kTeams, "T1", "C1", "root", thread_key,
                              std::nullopt, t0};
  }

  const Instant t0 = at_seconds(1'700'000'000);
};

TEST_P(ChatMirrorContract, UpdatesMoveForwardAndDeleteOnce) {
  auto& s = mirror();
  EXPECT_EQ(s.update_mirror_message("k1", t0, true).value(), MirrorUpdateOutcome::kMissing);
  EXPECT_FALSE(s.get_mirror_message("k1").value().has_value());
  ASSERT_TRUE(s.put_mirror_message(message("k1", "c", "m1")).has_value());

  EXPECT_EQ(s.update_mirror_message("k1", t0, false).value(), MirrorUpdateOutcome::kStale);
  const Instant later = t0.plus(std::chrono::nanoseconds(1));
  EXPECT_EQ(s.update_mirror_message("k1", later, false).value(), MirrorUpdateOutcome::kApplied);
  EXPECT_EQ(s.get_mirror_message("k1").value()->platform_at, later);

  // A delete from an older time keeps the newer time.
  EXPECT_EQ(s.update_mirror_message("k1", t0, true).value(), MirrorUpdateOutcome::kApplied);
  auto deleted = s.get_mirror_message("k1").value();
  EXPECT_TRUE(deleted->deleted);
  EXPECT_EQ(deleted->platform_at, later);
  for (bool del : {false, true})
    EXPECT_EQ(s.update_mirror_message("k1", later.plus(std::chrono::seconds(1)), del).value(),
              MirrorUpdateOutcome::kAlreadyDeleted);

  // A new put replaces the deleted message whole.
  ASSERT_TRUE(s.put_mirror_message(message("k1", "c", "m1")).has_value());
  EXPECT_EQ(s.get_mirror_message("k1").value(), message("k1", "c", "m1"));
  EXPECT_EQ(s.find_mirror_message("o", "c", "m1").value(), message("k1", "c", "m1"));
  EXPECT_FALSE(s.find_mirror_message("o", "c", "m2").value().has_value());
}

TEST_P(ChatMirrorContract, DeletingAThreadTakesItsRowsAlong) {
  auto& s = mirror();
  auto with_url = thread("c", "tk");
  with_url.teams_service_url = "https://smba.example/";
  ASSERT_TRUE(s.put_mirror_thread(with_url).has_value());
  EXPECT_EQ(s.get_mirror_thread("o", "c").value(), with_url);
  ASSERT_TRUE(s.put_mirror_thread(thread("other", "tk2")).has_value());
  for (const auto& [conv, key] : {std::pair("c", "k1"), std::pair("c", "k2"), std::pair("other", "k3")}) {
    ASSERT_TRUE(s.put_mirror_message(message(key, conv, "m")).has_value());
    ASSERT_TRUE(s.hide_mirror_message("o", conv, key, "U1").has_value());
  }
  ASSERT_TRUE(s.hide_mirror_message("o", "c", "k1", "U2").has_value());
  EXPECT_EQ(s.count_hidden_messages("o", "c").value(), 2u);
  EXPECT_EQ(s.count_hidden_messages("o", "nothing").value(), 0u);

  EXPECT_TRUE(s.record_mirror_prompt("tk", "U1").value());
  EXPECT_FALSE(s.record_mirror_prompt("tk", "U1").value());
  EXPECT_TRUE(s.record_mirror_prompt("tk", "U2").value());
  EXPECT_TRUE(s.record_mirror_prompt("tk2", "U1").value());

  ASSERT_TRUE(s.delete_mirror_thread("o", "c").has_value());
  EXPECT_FALSE(s.get_mirror_thread("o", "c").value().has_value());
  EXPECT_FALSE(s.get_mirror_message("k1").value().has_value());
  EXPECT_EQ(s.count_hidden_messages("o", "c").value(), 0u);
  EXPECT_TRUE(s.record_mirror_prompt("tk", "U1").value());
  EXPECT_FALSE(s.record_mirror_prompt("tk2", "U1").value());
  EXPECT_EQ(s.count_hidden_messages("o", "other").value(), 1u);
  EXPECT_TRUE(s.get_mirror_message("k3").value().has_value());

  // Without a thread the conversation's messages and hidden rows still go, and no prompt.
  ASSERT_TRUE(s.put_mirror_message(message("k4", "bare", "m")).has_value());
  ASSERT_TRUE(s.hide_mirror_message("o", "bare", "k5", "U1").has_value());
  ASSERT_TRUE(s.delete_mirror_thread("o", "bare").has_value());
  EXPECT_FALSE(s.get_mirror_message("k4").value().has_value());
  EXPECT_EQ(s.count_hidden_messages("o", "bare").value(), 0u);
  EXPECT_FALSE(s.record_mirror_prompt("tk", "U1").value());
}

TEST_P(ChatMirrorContract, RostersByBindingInByteOrder) {
  auto& s = mirror();
  EXPECT_TRUE(s.list_platform_members("o", "b").value().empty());
  for (const char* id : {"U10", "U9", "u1"})
    ASSERT_TRUE(s.put_platform_member(PlatformMemberRecord{"o", "b", id, std::nullopt, t0, {}, {}, {}, false})
                    .has_value());
  const PlatformMemberRecord full{"o", "b2", "U1", "user-1", t0, t0, t0.plus(std::chrono::seconds(1)), t0, true};
  ASSERT_TRUE(s.put_platform_member(full).has_value());
  EXPECT_EQ(s.get_platform_member("o", "b2", "U1").value(), full);
  std::vector<std::string> ids;
  const auto members = s.list_platform_members("o", "b").value();
  for (const auto& m : members) ids.push_back(m.platform_user_id);
  EXPECT_EQ(ids, (std::vector<std::string>{"U10", "U9", "u1"}));

  ASSERT_TRUE(s.delete_platform_member("o", "b", "U9").has_value());
  ASSERT_TRUE(s.delete_platform_member("o", "b", "U9").has_value());
  EXPECT_FALSE(s.get_platform_member("o", "b", "U9").value().has_value());
  ASSERT_TRUE(s.delete_binding_members("o", "b").has_value());
  EXPECT_TRUE(s.list_platform_members("o", "b").value().empty());
  EXPECT_EQ(s.list_platform_members("o", "b2").value().size(), 1u);
}

TEST_P(ChatMirrorContract, LeasesAreTakenOverOnlyOnceExpired) {
  using namespace std::chrono_literals;
  auto& st = mirror();
  auto& clock = this->clock();
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "c", "first", 30s).value());
  EXPECT_FALSE(st.acquire_placeholder_lease("o", "c", "second", 30s).value());
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "other", "second", 30s).value());
  clock.advance(20s);
  // Acquiring again keeps the first expiry; only renewal extends it.
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "c", "first", 30s).value());
  clock.advance(10s);
  EXPECT_FALSE(st.renew_placeholder_lease("o", "c", "first", 30s).value());
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "c", "second", 30s).value());
  EXPECT_FALSE(st.renew_placeholder_lease("o", "c", "first", 30s).value());
  st.release_placeholder_lease("o", "c", "first").value();
  EXPECT_FALSE(st.acquire_placeholder_lease("o", "c", "first", 30s).value());

  clock.advance(29s);
  EXPECT_TRUE(st.renew_placeholder_lease("o", "c", "second", 30s).value());
  clock.advance(29s);
  EXPECT_FALSE(st.acquire_placeholder_lease("o", "c", "first", 30s).value());
  st.release_placeholder_lease("o", "c", "second").value();
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "c", "first", 30s).value());

  // An expired lease nobody took over is lost all the same; a time to live too long to hold
  // saturates instead of expiring at once.
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "d", "x", 1s).value());
  clock.advance(1s);
  EXPECT_FALSE(st.renew_placeholder_lease("o", "d", "x", 30s).value());
  EXPECT_TRUE(st.acquire_placeholder_lease("o", "e", "x", Ttl::max()).value());
  clock.advance(std::chrono::hours(24 * 365));
  EXPECT_FALSE(st.acquire_placeholder_lease("o", "e", "y", 30s).value());
}

TEST_P(ChatMirrorContract, PlaceholderMessagesAndErasures) {
  using namespace std::chrono_literals;
  auto& st = mirror();
  const MessageRef m1{"c1", "m1"}, m2{"c1", "m2"}, m3{"c2", "m1"}, m4{"c2", "m2"};
  for (const auto& m : {m4, m2, m1, m3}) st.put_placeholder_message("o", "p", m).value();
  st.put_placeholder_message("o", "q", m1).value();
  const Instant first = now();
  clock().advance(5s);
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
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"erased"});
}

TEST_P(ChatMirrorContract, DeletingAPlaceholderLeavesItsSideRows) {
  auto& st = mirror();
  const PlaceholderRecord p{"p", "o", Platform::kSlack, "T1", "U1", "Ana", now()};
  const OutboxEvent made[] = {make_event("e1-made")};
  st.put_placeholder(p, made).value();
  EXPECT_EQ(st.get_placeholder("o", "p").value(), p);
  st.put_placeholder_message("o", "p", {"c", "m"}).value();
  for (const char* id : {"p", "b", "p"}) st.add_user_placeholder("o", "u", id).value();
  EXPECT_EQ(st.list_user_placeholders("o", "u").value(), (std::vector<std::string>{"b", "p"}));

  const OutboxEvent gone[] = {make_event("e2-gone")};
  st.delete_placeholder("o", "p", gone).value();
  st.delete_placeholder("o", "p", {}).value();
  EXPECT_FALSE(st.get_placeholder("o", "p").value().has_value());
  EXPECT_EQ(st.list_placeholder_messages("o", "p").value().size(), 1u);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1-made", "e2-gone"}));
  st.remove_user_placeholder("o", "u", "p").value();
  EXPECT_EQ(st.list_user_placeholders("o", "u").value(), std::vector<std::string>{"b"});
}

RUK_STORE_CONTRACT(ChatMirrorContract);

}  // namespace ruk::store::testing
