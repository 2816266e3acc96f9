// Presence reports and hidden flags; release-gate instances and marks.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/memory/state/presence_state.hpp"
#include "ruk/core/store/presence_store.hpp"
#include "ruk/core/store/release_gate_store.hpp"

namespace ruk::store::memory::testing {
namespace {

using PresenceTest = MemoryStoreTest;

PresenceEntry report(std::string org, std::string user, std::string client,
                     ClientPresence state = ClientPresence::kActive) {
  return PresenceEntry{std::move(org), std::move(user), std::move(client), state};
}

std::vector<std::string> clients(const std::vector<PresenceEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.user_id + "/" + e.client_id);
  return out;
}

// Reports live exactly 150 s on the monotonic clock; a renewed report lives on.
TEST_F(PresenceTest, ReportsExpireAfter150Seconds) {
  auto& presence = *stores.presence_store;
  ASSERT_TRUE(presence.set_presence(report("o", "u", "tab")));
  monotonic->advance(std::chrono::seconds(149));
  EXPECT_EQ(presence.list_user_presence("o", "u")->size(), 1u);
  monotonic->advance(std::chrono::seconds(1));
  EXPECT_TRUE(presence.list_user_presence("o", "u")->empty());

  ASSERT_TRUE(presence.set_presence(report("o", "u", "tab")));
  monotonic->advance(std::chrono::seconds(100));
  ASSERT_TRUE(presence.set_presence(report("o", "u", "tab", ClientPresence::kAway)));
  monotonic->advance(std::chrono::seconds(149));
  auto live = *presence.list_user_presence("o", "u");
  ASSERT_EQ(live.size(), 1u);
  EXPECT_EQ(live[0].state, ClientPresence::kAway);
  utc->advance(std::chrono::hours(1));  // wall time plays no part
  EXPECT_EQ(presence.list_user_presence("o", "u")->size(), 1u);
}

// Expired entries stay stored until a later report sweeps them; removals take them either way.
TEST_F(PresenceTest, SweepAndRemovals) {
  auto& presence = *stores.presence_store;
  ASSERT_TRUE(presence.set_presence(report("o", "u", "b")));
  ASSERT_TRUE(presence.set_presence(report("o", "u", "a")));
  ASSERT_TRUE(presence.set_presence(report("o", "v", "a")));
  ASSERT_TRUE(presence.set_presence(report("o2", "u", "a")));
  EXPECT_EQ(clients(*presence.list_user_presence("o", "u")), (std::vector<std::string>{"u/a", "u/b"}));
  EXPECT_EQ(clients(*presence.list_organisation_presence("o")), (std::vector<std::string>{"u/a", "u/b", "v/a"}));
  EXPECT_TRUE(presence.list_organisation_presence("none")->empty());

  ASSERT_TRUE(presence.remove_client_presence("o", "u", "a"));
  EXPECT_EQ(clients(*presence.list_user_presence("o", "u")), std::vector<std::string>{"u/b"});
  ASSERT_TRUE(presence.clear_presence("o", "u"));
  EXPECT_TRUE(presence.list_user_presence("o", "u")->empty());
  EXPECT_EQ(presence.list_user_presence("o2", "u")->size(), 1u);

  monotonic->advance(std::chrono::seconds(200));
  store->area<PresenceState>().locked([](PresenceState& s) { EXPECT_EQ(s.entries.size(), 2u); });
  ASSERT_TRUE(presence.set_presence(report("o3", "w", "a")));
  store->area<PresenceState>().locked([](PresenceState& s) { EXPECT_EQ(s.entries.size(), 1u); });
}

// Hidden flags are a set per organisation and do not refuse reports.
TEST_F(PresenceTest, HiddenFlags) {
  auto& presence = *stores.presence_store;
  ASSERT_TRUE(presence.set_presence_hidden("o", "b", true));
  ASSERT_TRUE(presence.set_presence_hidden("o", "b", true));
  ASSERT_TRUE(presence.set_presence_hidden("o", "a", true));
  ASSERT_TRUE(presence.set_presence_hidden("o2", "c", true));
  EXPECT_EQ(*presence.list_hidden_presence_users("o"), (std::vector<std::string>{"a", "b"}));
  ASSERT_TRUE(presence.set_presence_hidden("o", "b", false));
  EXPECT_FALSE(*presence.is_presence_hidden("o", "b"));
  EXPECT_TRUE(*presence.is_presence_hidden("o", "a"));
  ASSERT_TRUE(presence.set_presence(report("o", "a", "x")));
  EXPECT_EQ(presence.list_user_presence("o", "a")->size(), 1u);
}

using ReleaseGateTest = MemoryStoreTest;

ReleaseGateInstance instance(ReleaseGateService service, std::string id, std::int32_t number = 1) {
  ReleaseGateInstance i;
  i.service = service;
  i.instance_id = std::move(id);
  i.detail = "d";
  i.number = number;
  return i;
}

// Instances list by service then id while unexpired; a put renews and replaces.
TEST_F(ReleaseGateTest, InstancesExpireAndSort) {
  auto& gates = *stores.release_gate_store;
  ASSERT_TRUE(gates.put_release_gate_instance(instance(ReleaseGateService::kRukSandbox, "b"), std::chrono::seconds(30)));
  ASSERT_TRUE(gates.put_release_gate_instance(instance(ReleaseGateService::kRukApi, "z"), std::chrono::seconds(30)));
  ASSERT_TRUE(gates.put_release_gate_instance(instance(ReleaseGateService::kRukApi, "a"), std::chrono::seconds(30)));
  ASSERT_TRUE(gates.put_release_gate_instance(instance(ReleaseGateService::kRukJobs, "zero"), Ttl{0}));
  auto listed = *gates.list_release_gate_instances();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].instance_id, "a");
  EXPECT_EQ(listed[1].instance_id, "z");
  EXPECT_EQ(listed[2].instance_id, "b");

  utc->advance(std::chrono::seconds(20));
  ASSERT_TRUE(gates.put_release_gate_instance(instance(ReleaseGateService::kRukApi, "a", 0), std::chrono::seconds(30)));
  utc->advance(std::chrono::seconds(10));
  listed = *gates.list_release_gate_instances();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], instance(ReleaseGateService::kRukApi, "a", 0));

  ASSERT_TRUE(gates.remove_release_gate_instance(ReleaseGateService::kRukApi, "a"));
  ASSERT_TRUE(gates.remove_release_gate_instance(ReleaseGateService::kRukApi, "never"));
  EXPECT_TRUE(gates.list_release_gate_instances()->empty());

  // A time to live too long to hold keeps the instance live rather than expiring it at once.
  ASSERT_TRUE(gates.put_release_gate_instance(instance(ReleaseGateService::kRukApi, "long"), Ttl::max()));
  EXPECT_EQ(gates.list_release_gate_instances()->size(), 1u);
}

// The first mark of a number stays; marks list by number.
TEST_F(ReleaseGateTest, MarksKeepTheFirstOfANumber) {
  auto& gates = *stores.release_gate_store;
  for (auto [name, number] : {std::pair{"five", 5}, {"minus", -1}, {"two", 2}, {"again", 5}})
    ASSERT_TRUE(gates.add_release_gate_mark(ReleaseGateMark{name, at_ms(1), number}));
  auto marks = *gates.list_release_gate_marks();
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_EQ(marks[0].number, -1);
  EXPECT_EQ(marks[1].number, 2);
  EXPECT_EQ(marks[2].name, "five");
}

}  // namespace
}  // namespace ruk::store::memory::testing
