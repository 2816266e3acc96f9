// The one-click unsubscribe of notification e-mails, on each store: tokens sealed under the mail
// worker's key open; anything else is an invalid link; repeats and no-ops write nothing.
#include "notifications_fixture.hpp"
#include "ruk/api/http/notifications/notifications_routes.hpp"
#include "ruk/base/json.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/store/people_store.hpp"
#include "ruk/core/vault/derived_keys.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::api::notifications {
namespace {

using api::testing::body_json;
using api::testing::body_text;

class UnsubscribeRoute : public testing::NotificationsWorld {
 protected:
  std::shared_ptr<const vault::MailWorkerKeys> keys;
  std::unique_ptr<Router> router;

  UnsubscribeRoute() {
    vault::KeyBytes master;
    master.fill(0x42);
    keys = std::make_shared<const vault::MailWorkerKeys>(*vault::derive_mail_worker_keys(master));
    state->core.mail_worker_keys = keys;
    auto settings = std::make_shared<NotificationsRouteSettings>();
    settings->clock = harness->clock;
    router = router_of(unsubscribe_routes(settings));
  }

  std::string token(const std::string& plaintext, std::string_view label = kUnsubscribeTokenLabel) {
    return *vault::seal_secret(keys->unsubscribe_tokens, plaintext, label);
  }
  std::string token_for(const std::string& what, const std::string& user = "u-ada") {
    return token(R"({"o":"o1","u":")" + user + R"(","k":")" + what + R"("})");
  }
  Response unsubscribe(const std::string& query) {
    Headers headers;
    headers.add("content-type", "application/x-www-form-urlencoded");
    headers.add("origin", "https://mail.example");
    return router->handle(
        api::testing::make_request("POST", "/v1/public/notifications/unsubscribe" + query, std::move(headers),
                                   "List-Unsubscribe=One-Click"));
  }
  std::optional<store::UserProfileRecord> profile(const std::string& user = "u-ada") {
    return *harness->stores.people_store->get_user_profile("o1", user);
  }
};

// Guards the opt-out itself: a kind lands at the end of email_off, once; a repeat writes nothing.
TEST_P(UnsubscribeRoute, AKindIsAppendedOnce) {
  ASSERT_TRUE(harness->stores.people_store
                  ->update_user_profile("o1", "u-ada",
                                        [](store::UserProfileRecord& p) -> std::optional<std::vector<store::OutboxEvent>> {
                                          p.notifications.email_off = {store::NotificationKind::kRemoval};
                                          return std::vector<store::OutboxEvent>{};
                                        })
                  .has_value());
  const auto before = outbox_size();
  auto first = unsubscribe("?token=" + token_for("mention"));
  ASSERT_EQ(first.status, 204) << body_text(first);
  EXPECT_EQ(profile()->notifications.email_off,
            (std::vector{store::NotificationKind::kRemoval, store::NotificationKind::kMention}));
  EXPECT_EQ(outbox_size(), before + 1);
  EXPECT_EQ(unsubscribe("?token=" + token_for("mention")).status, 204);
  EXPECT_EQ(outbox_size(), before + 1);

  // A person without a profile gets one holding just that kind.
  EXPECT_EQ(unsubscribe("?token=" + token_for("ask", "u-bob")).status, 204);
  EXPECT_EQ(profile("u-bob")->notifications.email_off, std::vector{store::NotificationKind::kAsk});
}

// Guards the digests: daily e-mail kinds move to the inbox keeping their frequency, weekly ones
// only for the weekly link; with nothing to turn off, no profile is created.
TEST_P(UnsubscribeRoute, DigestsMoveTheirKindsToTheInbox) {
  EXPECT_EQ(unsubscribe("?token=" + token_for("digest", "u-bob")).status, 204);
  EXPECT_FALSE(profile("u-bob").has_value());

  using store::DeliveryFrequency;
  using store::DeliveryMethod;
  ASSERT_TRUE(harness->stores.people_store
                  ->update_user_profile("o1", "u-ada",
                                        [](store::UserProfileRecord& p) -> std::optional<std::vector<store::OutboxEvent>> {
                                          p.notifications.daily_digest = true;
                                          p.notifications.delivery["ask"] = {DeliveryMethod::kEmail, DeliveryFrequency::kDaily};
                                          p.notifications.delivery["invite"] = {DeliveryMethod::kEmail, DeliveryFrequency::kWeekly};
                                          return std::vector<store::OutboxEvent>{};
                                        })
                  .has_value());
  EXPECT_EQ(unsubscribe("?token=" + token_for("weekly_digest")).status, 204);
  auto after_weekly = profile()->notifications;
  EXPECT_TRUE(after_weekly.daily_digest);
  EXPECT_EQ(after_weekly.delivery["invite"], (store::KindDelivery{DeliveryMethod::kInbox, DeliveryFrequency::kWeekly}));
  EXPECT_EQ(after_weekly.delivery["ask"], (store::KindDelivery{DeliveryMethod::kEmail, DeliveryFrequency::kDaily}));
  EXPECT_EQ(unsubscribe("?token=" + token_for("digest")).status, 204);
  auto after_daily = profile()->notifications;
  EXPECT_FALSE(after_daily.daily_digest);
  EXPECT_EQ(after_daily.delivery["ask"], (store::KindDelivery{DeliveryMethod::kInbox, DeliveryFrequency::kDaily}));
  EXPECT_EQ(after_daily.delivery.size(), 2U);
}

// Guards the token check: padding, truncation, another label or key, an unknown or capitalised
// kind, bad JSON are all the same invalid link; a missing token is a bad query. None writes.
TEST_P(UnsubscribeRoute, InvalidLinksWriteNothing) {
  const std::string good = token_for("mention");
  const auto sealed_by_master = *vault::seal_secret(*vault::AesGcmKey::from_bytes(std::string(32, '\x42')),
                                                    R"({"o":"o1","u":"u-ada","k":"mention"})", kUnsubscribeTokenLabel);
  const std::string cases[] = {
      good + "=",
      good.substr(0, good.size() - 4),
      token(R"({"o":"o1","u":"u-ada","k":"mention"})", "ruk.notify.other-thing.1"),
      sealed_by_master,
      token_for("Mention"),
      token_for("everything"),
      token(R"({"o":"o1","u":"u-ada","k":"mention"} x)"),
      token(R"({"o":"o1","u":"u-ada","k":"mention","k":"ask"})"),
      token(R"({"o":"o1","u":"u-ada"})"),
      base64url_encode(std::string(12, 'x')),
  };
  for (const auto& t : cases) {
    auto r = unsubscribe("?token=" + t);
    EXPECT_EQ(r.status, 422) << t;
    if (r.status == 422) {
      const auto error = body_json(r).at("error");
      EXPECT_EQ(error.at("reason").as_string(), "invalid_link");
      EXPECT_EQ(error.at("message").as_string(), "this unsubscribe link is invalid");
    }
  }
  EXPECT_EQ(unsubscribe("").status, 400);
  EXPECT_EQ(unsubscribe("?token=a&token=b").status, 400);
  // The array form reads the same.
  EXPECT_EQ(unsubscribe("?token=" + token(R"(["o1","u-ada","ask"])")).status, 204);
  EXPECT_EQ(profile()->notifications.email_off, std::vector{store::NotificationKind::kAsk});
  EXPECT_EQ(outbox_size(), 1U);
}

INSTANTIATE_TEST_SUITE_P(Stores, UnsubscribeRoute,
                         ::testing::Values(testing::StoreKind::kMemory, testing::StoreKind::kSqlite),
                         testing::store_name);

}  // namespace
}  // namespace ruk::api::notifications
