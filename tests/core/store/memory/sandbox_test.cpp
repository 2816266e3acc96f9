// The sandbox store: app instances and the space app index, numbered slot leases on the UTC clock,
// code runs newest first, sessions, change sets, stored texts and egress allow lists.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/sandbox_store.hpp"

namespace ruk::store::memory::testing {
namespace {

using std::chrono::seconds;
constexpr auto kSession = SandboxSlotKind::kSession;
constexpr auto kApp = SandboxSlotKind::kApp;

AppInstanceRecord instance(const std::string& org, const std::string& id, const std::string& owner) {
  AppInstanceRecord r;
  r.organisation_id = org;
  r.id = id;
  r.owner_id = owner;
  r.owner_kind = "session";
  r.state = "starting";
  return r;
}

CodeRunRecord run(const std::string& space, const std::string& id, const std::string& file) {
  CodeRunRecord r;
  r.organisation_id = "o";
  r.workspace_id = space;
  r.id = id;
  r.file_id = file;
  r.status = "queued";
  return r;
}

template <class T>
std::vector<std::string> ids_of(const std::vector<T>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.id);
  return out;
}

struct SandboxTest : MemoryStoreTest {
  SandboxStore& sb = *stores.sandbox_store;
  std::optional<std::uint32_t> acquire(const std::string& holder, std::uint32_t limit = 2, std::uint64_t serial = 0,
                                       SandboxSlotKind kind = kSession, const std::string& org = "o") {
    return *sb.acquire_sandbox_slot(org, kind, limit, holder, serial, seconds(60));
  }
  std::vector<std::string> holders(SandboxSlotKind kind = kSession) {
    std::vector<std::string> out;
    const auto slots = *sb.list_sandbox_slots("o", kind);
    for (const auto& s : slots) out.push_back(std::to_string(s.slot) + ":" + s.holder);
    return out;
  }
};

TEST_F(SandboxTest, OwnerListsSortByIdAndConversationListsNewestFirst) {
  for (const char* id : {"ab", "a", "c"}) ASSERT_TRUE(sb.put_app_instance(instance("o", id, "conv"), {}));
  ASSERT_TRUE(sb.put_app_instance(instance("o", "b", "other"), {}));
  ASSERT_TRUE(sb.put_app_instance(instance("o2", "z", "conv"), {}));
  EXPECT_EQ(ids_of(*sb.list_owner_app_instances("o", "conv")), (std::vector<std::string>{"a", "ab", "c"}));
  EXPECT_EQ(ids_of(*sb.list_conversation_app_instances("o", "conv", 2)), (std::vector<std::string>{"c", "ab"}));
  EXPECT_TRUE(sb.list_conversation_app_instances("o", "conv", 0)->empty());
  EXPECT_TRUE(sb.list_owner_app_instances("o", "nobody")->empty());
}

TEST_F(SandboxTest, UpdateCopiesTheRuntimeFieldsOntoAStoredInstanceOnly) {
  AppInstanceRecord stored = instance("o", "i", "conv");
  stored.started_at = at_ms(1);
  ASSERT_TRUE(sb.put_app_instance(stored, events({"e1"})));
  ASSERT_TRUE(sb.request_app_instance_stop("o", "i", "requested"));
  ASSERT_TRUE(sb.extend_app_instance_keep_alive("o", "i", at_ms(60'000), events({"e2"})));

  AppInstanceRecord change = instance("o", "i", "someone-else");
  change.state = "running";
  change.status = R"({"processes":[]})";
  change.job_id = "job";
  change.generation = 2;
  change.last_active_at = at_ms(5);
  change.started_at = at_ms(999);
  ASSERT_TRUE(sb.update_app_instance(change, events({"e3"})));
  const AppInstanceRecord now = **sb.get_app_instance("o", "i");
  EXPECT_EQ(now.state, "running");
  EXPECT_EQ(now.status, change.status);
  EXPECT_EQ(now.job_id, "job");
  EXPECT_EQ(now.generation, 2u);
  EXPECT_EQ(now.last_active_at, at_ms(5));
  EXPECT_EQ(now.started_at, at_ms(1));  // kept as stored
  EXPECT_EQ(now.owner_id, "conv");
  EXPECT_EQ(now.stop_reason, "requested");
  EXPECT_EQ(now.keep_alive_until, at_ms(60'000));

  // A missing instance is not created, but the events still go out.
  ASSERT_TRUE(sb.update_app_instance(instance("o", "gone", "conv"), events({"e4"})));
  ASSERT_TRUE(sb.request_app_instance_stop("o", "gone", "requested"));
  ASSERT_TRUE(sb.extend_app_instance_keep_alive("o", "gone", at_ms(1), events({"e5"})));
  EXPECT_FALSE(sb.get_app_instance("o", "gone")->has_value());
  // A put replaces every field, the stop request and keep-alive included.
  ASSERT_TRUE(sb.put_app_instance_without_events(stored));
  EXPECT_EQ(**sb.get_app_instance("o", "i"), stored);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3", "e4", "e5"}));
}

TEST_F(SandboxTest, SpaceAppIndexIsACompareAndSetOnItsVersion) {
  EXPECT_EQ(*sb.get_space_app_index("o", "s"), SpaceAppIndex{});
  const std::map<std::string, std::string> apps{{"notes", "i1"}};
  EXPECT_TRUE(*sb.update_space_app_index("o", "s", apps, 0));
  EXPECT_FALSE(*sb.update_space_app_index("o", "s", {}, 0));
  EXPECT_EQ(*sb.get_space_app_index("o", "s"), (SpaceAppIndex{apps, 1}));
  EXPECT_FALSE(*sb.update_space_app_index("o", "t", apps, 3));
  EXPECT_EQ(*sb.get_space_app_index("o", "t"), SpaceAppIndex{});
}

TEST_F(SandboxTest, SlotsGoToTheLowestFreeNumberUpToTheLimit) {
  EXPECT_EQ(acquire("A"), 0u);
  EXPECT_EQ(acquire("B"), 1u);
  EXPECT_EQ(acquire("C"), std::nullopt);
  EXPECT_EQ(acquire("C", 0), std::nullopt);
  ASSERT_TRUE(sb.release_sandbox_slot("o", kSession, 1, "A"));  // not its holder
  EXPECT_EQ(holders(), (std::vector<std::string>{"0:A", "1:B"}));
  ASSERT_TRUE(sb.release_sandbox_slot("o", kSession, 1, "B"));
  EXPECT_EQ(acquire("C"), 1u);
  // Kinds and organisations count apart.
  EXPECT_EQ(acquire("D", 1, 0, kApp), 0u);
  EXPECT_EQ(acquire("E", 1, 0, kSession, "o2"), 0u);
  // A holder acquiring again keeps its slot, with the new serial, even past a lower limit.
  EXPECT_EQ(acquire("C", 1, 7), 1u);
  EXPECT_EQ(sb.list_sandbox_slots("o", kSession)->back(), (SandboxSlotInfo{"C", 7, 1}));
}

// Expiry is exact: a lease is gone at its expiry instant, and only acquisitions remove it.
TEST_F(SandboxTest, ExpiredLeasesAreTakenOverAndCannotBeRenewed) {
  ASSERT_EQ(acquire("A"), 0u);
  utc->advance(seconds(59));
  EXPECT_TRUE(*sb.renew_sandbox_slot("o", kSession, {"A", 1, 0}, seconds(60)));  // expires at 119 s
  utc->advance(seconds(60));
  EXPECT_FALSE(*sb.renew_sandbox_slot("o", kSession, {"A", 1, 0}, seconds(60)));  // at the very instant
  EXPECT_TRUE(holders().empty());  // listed as gone, still stored
  EXPECT_EQ(acquire("C", 1), 0u);
  EXPECT_FALSE(*sb.renew_sandbox_slot("o", kSession, {"A", 1, 0}, seconds(60)));
  EXPECT_FALSE(*sb.renew_sandbox_slot("o", kSession, {"C", 1, 5}, seconds(60)));  // no lease on slot 5
  EXPECT_EQ(holders(), (std::vector<std::string>{"0:C"}));
}

TEST_F(SandboxTest, AHugeTimeToLiveSaturatesInsteadOfExpiringAtOnce) {
  ASSERT_EQ(*sb.acquire_sandbox_slot("o", kSession, 1, "A", 0, Ttl::max()), 0u);
  utc->advance(seconds(86'400));
  EXPECT_EQ(acquire("B", 1), std::nullopt);
  EXPECT_TRUE(*sb.renew_sandbox_slot("o", kSession, {"A", 0, 0}, Ttl::max()));
}

TEST_F(SandboxTest, CodeRunsListNewestIdFirstWithAnOptionalFile) {
  ASSERT_TRUE(sb.put_code_run(run("s", "r1", "f"), events({"e1"})));
  ASSERT_TRUE(sb.put_code_run_without_events(run("s", "r2", "g")));
  ASSERT_TRUE(sb.put_code_run(run("s", "r3", "f"), {}));
  ASSERT_TRUE(sb.put_code_run(run("s2", "r9", "f"), {}));
  CodeRunRecord finished = run("s", "r2", "g");
  finished.status = "succeeded";
  ASSERT_TRUE(sb.update_code_run(finished, events({"e2"})));
  EXPECT_EQ(ids_of(*sb.list_code_runs("o", "s", std::nullopt, 2)), (std::vector<std::string>{"r3", "r2"}));
  EXPECT_EQ(ids_of(*sb.list_code_runs("o", "s", std::string("f"), 2)), (std::vector<std::string>{"r3", "r1"}));
  EXPECT_TRUE(sb.list_code_runs("o", "s", std::nullopt, 0)->empty());
  EXPECT_EQ((*sb.get_code_run("o", "s", "r2"))->status, "succeeded");
  ASSERT_TRUE(sb.delete_space_code_runs("o", "s"));
  EXPECT_FALSE(sb.get_code_run("o", "s", "r1")->has_value());
  EXPECT_TRUE(sb.list_code_runs("o", "s", std::nullopt, 50)->empty());
  EXPECT_TRUE(sb.get_code_run("o", "s2", "r9")->has_value());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2"}));
}

TEST_F(SandboxTest, SessionsChangeSetsAndStoredTexts) {
  SandboxSessionRecord session;
  session.organisation_id = "o";
  session.conversation_id = "c";
  session.state = "starting";
  ASSERT_TRUE(sb.put_sandbox_session(session, events({"e1"})));
  session.state = "ready";
  ASSERT_TRUE(sb.put_sandbox_session(session, events({"e2"})));
  EXPECT_EQ(**sb.get_sandbox_session("o", "c"), session);
  EXPECT_FALSE(sb.get_sandbox_session("o2", "c")->has_value());

  for (const char* id : {"c2", "c1"}) {
    SandboxChangeSetRecord set;
    set.organisation_id = "o";
    set.conversation_id = "c";
    set.id = id;
    ASSERT_TRUE(sb.put_sandbox_change_set(set, {}));
  }
  EXPECT_EQ(ids_of(*sb.list_sandbox_change_sets("o", "c")), (std::vector<std::string>{"c1", "c2"}));
  ASSERT_TRUE(sb.delete_sandbox_change_set("o", "c", "c1", events({"e3"})));
  ASSERT_TRUE(sb.delete_sandbox_change_set("o", "c", "c1", events({"e4"})));
  EXPECT_EQ(ids_of(*sb.list_sandbox_change_sets("o", "c")), (std::vector<std::string>{"c2"}));
  EXPECT_TRUE(sb.list_sandbox_change_sets("o", "never")->empty());

  ASSERT_TRUE(sb.put_stored_text("a", "b", "one"));
  ASSERT_TRUE(sb.put_stored_text("a", "b", "two"));
  EXPECT_EQ(*sb.get_stored_text("a", "b"), "two");
  EXPECT_FALSE(sb.get_stored_text("b", "a")->has_value());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
}

TEST_F(SandboxTest, EgressAllowListsDefaultToEmptyAndListByteWise) {
  EXPECT_EQ(*sb.get_egress_allow_list("o", "s"), (EgressAllowListRecord{"s", std::nullopt, {}, std::nullopt}));
  EXPECT_TRUE(sb.list_egress_allow_lists("o")->empty());  // reading stored nothing
  ASSERT_TRUE(sb.put_egress_allow_list("o", {"s2", "u1", {"b.example", "a.example"}, at_ms(1)}, events({"e1"})));
  ASSERT_TRUE(sb.put_egress_allow_list("o", {"s10", "u1", {}, at_ms(2)}, {}));
  ASSERT_TRUE(sb.put_egress_allow_list("o2", {"s1", "u1", {"x.example"}, at_ms(3)}, {}));
  const EgressAllowListRecord replaced{"s2", "u2", {"c.example"}, at_ms(4)};
  ASSERT_TRUE(sb.put_egress_allow_list("o", replaced, {}));
  const auto lists = *sb.list_egress_allow_lists("o");
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0].workspace_id, "s10");  // saved empty, still listed
  EXPECT_EQ(lists[1], replaced);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1"}));
}

}  // namespace
}  // namespace ruk::store::memory::testing
