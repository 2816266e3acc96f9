// Contract of the read-change-write of a person's profile and of the per-person limit of push
// subscriptions: both are decided inside the store's transaction, so racing callers lose nothing
// and never pass the limit.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "contract/contract_base.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/store/push_subscription_store.hpp"

namespace ruk::store::testing {
namespace {

class ProfilePushContract : public StoreContract {
 protected:
  PushSubscriptionRecord push(const std::string& id, Instant at) {
    PushSubscriptionRecord p;
    p.organisation_id = "org";
    p.user_id = "u1";
    p.id = id;
    p.endpoint = "sealed-" + id;
    p.kinds = {"mention"};
    p.locale = "en";
    p.created_at = at;
    p.updated_at = at;
    return p;
  }
};

TEST_P(ProfilePushContract, ProfileUpdateStartsFreshAndWritesOnlyWhatTheChangeKeeps) {
  auto& people = *stores().people_store;
  // A change that declines leaves no row behind, even for a person without a profile.
  auto declined = people.update_user_profile("org", "u1", [](UserProfileRecord& p) {
    EXPECT_EQ(p.organisation_id, "org");
    EXPECT_EQ(p.user_id, "u1");
    EXPECT_EQ(p.notifications, NotificationPreferences{});
    p.title = "discarded";
    return std::optional<std::vector<OutboxEvent>>();
  });
  ASSERT_TRUE(declined.has_value());
  EXPECT_FALSE(declined->written);
  EXPECT_EQ(declined->profile.updated_at, now());
  EXPECT_FALSE(people.get_user_profile("org", "u1").value().has_value());

  auto written = people.update_user_profile("org", "u1", [](UserProfileRecord& p) {
    p.notifications.daily_digest = true;
    return std::optional(std::vector<OutboxEvent>{make_event("changed")});
  });
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(written->written);
  EXPECT_EQ(people.get_user_profile("org", "u1").value(), written->profile);
  EXPECT_EQ(outbox_ids(), std::vector<std::string>{"changed"});

  // The next change sees what the last one stored.
  auto seen = people.update_user_profile("org", "u1", [](UserProfileRecord& p) {
    EXPECT_TRUE(p.notifications.daily_digest);
    return std::optional<std::vector<OutboxEvent>>();
  });
  ASSERT_TRUE(seen.has_value());
  EXPECT_TRUE(seen->profile.notifications.daily_digest);
}

// Guards against a read-modify-write outside the transaction: a change made meanwhile was lost.
TEST_P(ProfilePushContract, ConcurrentProfileChangesAreAllKept) {
  auto& people = *stores().people_store;
  const std::vector<NotificationKind> kinds = {NotificationKind::kMention, NotificationKind::kMessage,
                                               NotificationKind::kInvite,  NotificationKind::kAsk,
                                               NotificationKind::kRemoval, NotificationKind::kApproval};
  std::vector<std::jthread> writers;
  for (NotificationKind kind : kinds) {
    writers.emplace_back([&people, kind] {
      for (int round = 0; round < 20; ++round) {
        auto done = people.update_user_profile("org", "u1", [&](UserProfileRecord& p) {
          auto& off = p.notifications.email_off;
          if (round % 2 == 0) off.push_back(kind);
          else std::erase(off, kind);
          if (round == 19) off.push_back(kind);
          return std::optional(std::vector<OutboxEvent>{});
        });
        EXPECT_TRUE(done.has_value());
      }
    });
  }
  writers.clear();
  auto profile = people.get_user_profile("org", "u1").value();
  ASSERT_TRUE(profile.has_value());
  auto off = profile->notifications.email_off;
  std::sort(off.begin(), off.end());
  auto expected = kinds;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(off, expected);
}

TEST_P(ProfilePushContract, PushLimitCountsOtherSubscriptionsOnly) {
  auto& subscriptions = *stores().push_subscription_store;
  const Instant t0 = now();
  for (int i = 0; i < 3; ++i) {
    auto stored = subscriptions.put_push_subscription_within_limit(push("s" + std::to_string(i), t0), 3);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->has_value());
  }
  EXPECT_FALSE(subscriptions.put_push_subscription_within_limit(push("s9", t0), 3).value().has_value());
  // Another person, or another organisation, has a limit of their own.
  auto other = push("s9", t0);
  other.user_id = "u2";
  EXPECT_TRUE(subscriptions.put_push_subscription_within_limit(other, 3).value().has_value());

  // Registering a held subscription again replaces it in place, keeping its first creation and
  // its last delivery.
  ASSERT_TRUE(subscriptions.update_push_subscription("org", "u1", "s1", t0, 2).has_value());
  auto again = push("s1", t0.plus(std::chrono::hours(1)));
  again.kinds = {"ask"};
  auto replaced = subscriptions.put_push_subscription_within_limit(again, 3).value();
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(replaced->created_at, t0);
  EXPECT_EQ(replaced->last_success_at, std::optional(t0));
  EXPECT_EQ(replaced->failures, 0u);
  auto listed = subscriptions.list_push_subscriptions("org", "u1").value();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[1], *replaced);
}

// Guards against counting outside the insert's transaction: parallel registrations passed the limit.
TEST_P(ProfilePushContract, ParallelRegistrationsNeverPassTheLimit) {
  auto& subscriptions = *stores().push_subscription_store;
  std::atomic<int> accepted = 0;
  {
    std::vector<std::jthread> writers;
    for (int i = 0; i < 16; ++i) {
      writers.emplace_back([&, i] {
        auto stored = subscriptions.put_push_subscription_within_limit(push("p" + std::to_string(i), now()), 10);
        ASSERT_TRUE(stored.has_value());
        if (stored->has_value()) ++accepted;
      });
    }
  }
  EXPECT_EQ(accepted.load(), 10);
  EXPECT_EQ(subscriptions.list_push_subscriptions("org", "u1").value().size(), 10u);
}

}  // namespace

RUK_STORE_CONTRACT(ProfilePushContract);

}  // namespace ruk::store::testing
