// A person's push registrations through the router: the configuration answer, the checks of a
// registration, de-duplication by endpoint, the device limit, sealing, listing and removal.
#include "ruk/api/http/push/push_routes.hpp"

#include <gtest/gtest.h>

#include <map>

#include "router_fixture.hpp"
#include "ruk/api/http/auth_services.hpp"
#include "ruk/base/manual_clock.hpp"
#include "ruk/core/domain/push.hpp"
#include "ruk/base/tokens.hpp"
#include "ruk/core/net/ip_address.hpp"
#include "memory/memory_harness.hpp"
#include "sqlite/sqlite_harness.hpp"
#include "ruk/core/store/push_subscription_store.hpp"
#include "ruk/core/vault/sealed_box.hpp"

namespace ruk::api::push {
namespace {

using api::testing::body_json;
using api::testing::body_text;
using api::testing::make_request;

class KnownSessions final : public SessionResolver {
 public:
  std::map<std::string, Principal> sessions;
  Result<Principal, ApiError> session_from_token(const AppState&, std::string_view token) override {
    auto it = sessions.find(std::string(token));
    if (it == sessions.end()) return fail(new_api_error(401, "unauthenticated", "a valid session is required"));
    return it->second;
  }
};

Principal person(std::string org, std::string user) {
  Principal p;
  p.user.id = std::move(user);
  p.user.organisation_id = org;
  p.user.role = store::Role::kMember;
  p.organisation.id = std::move(org);
  return p;
}

std::string thirty_three_asks() {
  std::string out = R"("ask")";
  for (int i = 0; i < 32; ++i) out += R"(,"ask")";
  return out;
}

const std::string kP256dh = base64url_encode(std::string(65, '\x04'));
const std::string kAuth = base64url_encode(std::string(16, '\x01'));

std::string web_push_body(const std::string& endpoint, const std::string& extra = "") {
  return R"({"kind":"web_push","endpoint":")" + endpoint + R"(","p256dh":")" + kP256dh + R"(","auth":")" + kAuth +
         R"(","kinds":["mention"])" + extra + "}";
}

enum class StoreKind { kMemory, kSqlite };

struct PushRoutesTest : ::testing::TestWithParam<StoreKind> {
  std::unique_ptr<store::testing::StoreHarness> harness =
      GetParam() == StoreKind::kMemory ? std::unique_ptr<store::testing::StoreHarness>(store::testing::MemoryFactory::make())
                                       : std::unique_ptr<store::testing::StoreHarness>(store::testing::SqliteFactory::make());
  std::shared_ptr<AppState> state = api::testing::test_state();
  std::shared_ptr<KnownSessions> sessions = std::make_shared<KnownSessions>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(Instant::from_unix_seconds(1'700'000'000));
  std::shared_ptr<const vault::AesGcmKey> cipher =
      std::make_shared<const vault::AesGcmKey>(*vault::AesGcmKey::from_bytes(std::string(32, 'p')));
  std::map<std::string, std::vector<std::string>> hosts = {
      {"push.example", {"93.184.216.34"}},
      {"mixed.example", {"93.184.216.34", "10.1.2.3"}},
  };
  std::unique_ptr<Router> router;

  explicit PushRoutesTest(bool channels_on = true) {
    auto config = std::make_shared<ServerConfig>(state->config());
    if (channels_on) {
      config->web_push_public_key = "BPublicKey";
      config->fcm_enabled = true;
      config->apns_enabled = true;
    }
    state->core.config = config;
    state->core.sessions = sessions;
    state->core.token_cipher = cipher;
    state->core.stores = harness->stores;
    sessions->sessions["ada"] = person("o1", "u-ada");
    sessions->sessions["bob"] = person("o1", "u-bob");
    Principal key = person("o1", "si-1");
    key.service_identity = ServiceIdentityDetails{"key-1", std::nullopt, std::nullopt};
    sessions->sessions["key"] = key;

    auto settings = std::make_shared<PushRouteSettings>();
    settings->clock = clock;
    settings->resolver = [this](const std::string& host, std::uint16_t port)
        -> Result<std::vector<net::SocketAddress>, std::string> {
      auto found = hosts.find(host);
      if (found == hosts.end()) return fail(std::string("no such host"));
      std::vector<net::SocketAddress> out;
      for (const auto& ip : found->second) out.push_back({*net::parse_ip(ip), port});
      return out;
    };
    RouteRegistry registry;
    registry.add(push_routes(settings));
    router = std::make_unique<Router>(state, std::move(registry), RouterSettings{"https://app.example", {}, {}},
                                      RouterHooks{});
  }

  Response call(const std::string& method, const std::string& path, const std::string& token = "ada",
                std::optional<std::string> body = {}, Headers headers = {}) {
    headers.add("authorization", "Bearer " + token);
    if (body) headers.add("content-type", "application/json");
    return router->handle(make_request(method, "/v1/organisations/o1" + path, std::move(headers), body.value_or("")));
  }
  Response put(const std::string& body, const std::string& token = "ada", Headers headers = {}) {
    return call("PUT", "/me/push-subscriptions", token, body, std::move(headers));
  }
  static std::string error_of(Response& r) {
    auto json = body_json(r);
    return std::string(json.at("error").at("code").as_string()) + ": " +
           std::string(json.at("error").at("message").as_string());
  }
  std::vector<store::PushSubscriptionRecord> stored(const std::string& user = "u-ada") {
    return *state->core.stores.push_subscription_store->list_push_subscriptions("o1", user);
  }
};

struct LocalPushRoutesTest : PushRoutesTest {
  LocalPushRoutesTest() : PushRoutesTest(false) {}
};

// Guards the answer clients use to decide what to offer: with every channel off, nothing registers.
TEST_P(LocalPushRoutesTest, EveryChannelOffRefusesRegistrations) {
  auto config = call("GET", "/me/push");
  ASSERT_EQ(config.status, 200);
  EXPECT_EQ(body_text(config), R"({"web_push_public_key":null,"fcm":false,"apns":false,"max_subscriptions":10})");
  for (const char* kind : {"web_push", "fcm", "apns"}) {
    auto refused = put(std::string(R"({"kind":")") + kind + R"(","endpoint":"abc","kinds":[]})");
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(error_of(refused), std::string("validation_failed: this server does not send ") + kind + " push");
  }
  auto mention = put(R"({"kind":"fcm","endpoint":"abc","kinds":["Mention"]})");
  EXPECT_EQ(error_of(mention), "validation_failed: Mention is not a notification kind");
  EXPECT_EQ(put(R"({"kind":"fcm","endpoint":"abc","kinds":[],"extra":1})").status, 422);
  auto missing = call("DELETE", "/me/push-subscriptions/x");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(error_of(missing), "not_found: push subscription not found");
  EXPECT_TRUE(stored().empty());
}

// Guards each refusal of a registration, in the order the checks run; none of them writes.
TEST_P(PushRoutesTest, RefusedRegistrationsWriteNothing) {
  const std::string long_endpoint(2049, 'a');
  const struct {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {R"({"kind":"web_push","endpoint":"x","kinds":[],"extra":true})", 422, "invalid_body"},
      {R"({"kind":"sms","endpoint":"x","kinds":[]})", 422, "invalid_body"},
      {R"({"kind":"fcm","endpoint":"x"})", 422, "invalid_body"},
      {R"({"kind":"fcm","endpoint":"x","kinds":[)" + thirty_three_asks() + "]}",
       422, "validation_failed: too many notification kinds"},
      {R"({"kind":"fcm","endpoint":"x","kinds":["mention"," ask"]})", 422, "validation_failed:  ask is not a notification kind"},
      {R"({"kind":"fcm","endpoint":"   ","kinds":[]})", 422, "validation_failed: endpoint must be 1 to 2048 characters"},
      {R"({"kind":"fcm","endpoint":")" + long_endpoint + R"(","kinds":[]})", 422,
       "validation_failed: endpoint must be 1 to 2048 characters"},
      {R"({"kind":"fcm","endpoint":"tok/en","kinds":[]})", 422, "validation_failed: not an fcm device token"},
      {R"({"kind":"apns","endpoint":"abcg","kinds":[]})", 422, "validation_failed: not an apns device token"},
      {web_push_body("not a url"), 422, "validation_failed: endpoint must be a URL"},
      {web_push_body("http://push.example/x"), 422,
       "validation_failed: a web push endpoint must be an https URL without credentials"},
      {web_push_body("https://user@push.example/x"), 422,
       "validation_failed: a web push endpoint must be an https URL without credentials"},
      {web_push_body("https:/x"), 422, "validation_failed: endpoint needs a host"},
      {web_push_body("https://nowhere.example/x"), 422, "validation_failed: endpoint's host does not resolve"},
      {web_push_body("https://127.0.0.1/x"), 422, "validation_failed: endpoint must not point at a private or local address"},
      {web_push_body("https://[::1]/x"), 422, "validation_failed: endpoint must not point at a private or local address"},
      {web_push_body("https://10.0.0.8/x"), 422, "validation_failed: endpoint must not point at a private or local address"},
      {web_push_body("https://mixed.example/x"), 422,
       "validation_failed: endpoint must not point at a private or local address"},
      {R"({"kind":"web_push","endpoint":"https://push.example/x","p256dh":")" + kP256dh + R"(","kinds":[]})", 422,
       "validation_failed: web_push needs p256dh and auth"},
      {R"({"kind":"web_push","endpoint":"https://push.example/x","p256dh":")" + base64_encode(std::string(65, '\xfb')) +
           R"(","auth":")" + kAuth + R"(","kinds":[]})",
       422, "validation_failed: p256dh and auth must be the subscription's base64url keys"},
      {R"({"kind":"web_push","endpoint":"https://push.example/x","p256dh":")" + kP256dh + R"(","auth":")" +
           base64url_encode(std::string(15, 'a')) + R"(","kinds":[]})",
       422, "validation_failed: p256dh and auth must be the subscription's base64url keys"},
  };
  for (const auto& c : cases) {
    auto r = put(c.body);
    EXPECT_EQ(r.status, c.status) << c.body;
    if (c.error == "invalid_body") {
      EXPECT_EQ(std::string(body_json(r).at("error").at("code").as_string()), "invalid_body") << c.body;
    } else {
      EXPECT_EQ(error_of(r), c.error) << c.body;
    }
  }
  auto key = put(web_push_body("https://push.example/x"), "key");
  EXPECT_EQ(key.status, 403);
  EXPECT_EQ(error_of(key), "insufficient_scope: API keys never invite, mention or reach people");
  EXPECT_TRUE(stored().empty());
}

// Guards de-duplication: a device registering again keeps its id and first date, takes the new
// request, and never counts against the limit; endpoint and secret never lie in the clear.
TEST_P(PushRoutesTest, RegisteringAgainUpdatesTheSameDevice) {
  Headers agent;
  agent.add("user-agent", std::string(300, 'u'));
  auto first = put(web_push_body(" https://push.example/sub/1 ", R"(,"locale":"DE_at")"), "ada", agent);
  ASSERT_EQ(first.status, 200) << body_text(first);
  const std::string id = domain::push_subscription_id("https://push.example/sub/1");
  EXPECT_EQ(body_text(first), R"({"id":")" + id + R"(","kind":"web_push","kinds":["mention"],"locale":"de","user_agent":")" +
                                  std::string(200, 'u') + R"(","created_at":"2023-11-14T22:13:20Z"})");

  clock->advance(std::chrono::seconds(60));
  Headers bad_agent;
  bad_agent.add("user-agent", "caf\xc3\xa9");
  auto again = put(R"({"kind":"web_push","endpoint":"https://push.example/sub/1","p256dh":")" + kP256dh + R"(=","auth":")" +
                       kAuth + R"(","kinds":["mention","ask","mention"]})",
                   "ada", bad_agent);
  ASSERT_EQ(again.status, 200) << body_text(again);
  EXPECT_EQ(body_text(again), R"({"id":")" + id + R"(","kind":"web_push","kinds":["ask","mention"],"locale":"en",)"
                                  R"("created_at":"2023-11-14T22:13:20Z"})");

  auto records = stored();
  ASSERT_EQ(records.size(), 1U);
  const auto& record = records[0];
  EXPECT_EQ(record.updated_at, clock->now());
  EXPECT_EQ(record.p256dh, kP256dh + "=");
  EXPECT_EQ(*vault::open_sealed_value(*cipher, record.endpoint, id), "https://push.example/sub/1");
  EXPECT_EQ(*vault::open_sealed_value(*cipher, *record.auth, id), kAuth);

  // A device token channel stores no web push keys.
  auto fcm = put(R"({"kind":"fcm","endpoint":"tok:en_1.x-y","p256dh":")" + kP256dh + R"(","auth":")" + kAuth +
                 R"(","kinds":[]})");
  ASSERT_EQ(fcm.status, 200) << body_text(fcm);
  records = stored();
  ASSERT_EQ(records.size(), 2U);
  EXPECT_FALSE(records[1].p256dh.has_value());
  EXPECT_FALSE(records[1].auth.has_value());
}

// Guards the device limit and that removal and listing stay within the caller's own devices.
TEST_P(PushRoutesTest, TenDevicesAtMostAndOnlyYourOwn) {
  for (int i = 0; i < 10; ++i) {
    clock->advance(std::chrono::seconds(1));
    ASSERT_EQ(put(R"({"kind":"apns","endpoint":"a)" + std::to_string(i) + R"(","kinds":[]})").status, 200);
  }
  auto eleventh = put(R"({"kind":"apns","endpoint":"b0","kinds":[]})");
  EXPECT_EQ(eleventh.status, 422);
  EXPECT_EQ(error_of(eleventh), "too_many_subscriptions: at most 10 devices can receive push; remove one first");
  EXPECT_EQ(put(R"({"kind":"apns","endpoint":"a3","kinds":["ask"]})").status, 200);

  auto list = call("GET", "/me/push-subscriptions");
  ASSERT_EQ(list.status, 200);
  const auto items = body_json(list).at("items").as_array();
  ASSERT_EQ(items.size(), 10U);
  EXPECT_EQ(items[0].at("id").as_string(), domain::push_subscription_id("a0"));
  auto bobs = call("GET", "/me/push-subscriptions", "bob");
  EXPECT_EQ(body_text(bobs), R"({"items":[]})");

  const std::string path = "/me/push-subscriptions/" + domain::push_subscription_id("a0");
  EXPECT_EQ(call("DELETE", path, "bob").status, 404);
  EXPECT_EQ(call("DELETE", path).status, 204);
  EXPECT_EQ(call("DELETE", path).status, 404);
  EXPECT_EQ(put(R"({"kind":"apns","endpoint":"b0","kinds":[]})").status, 200);
  EXPECT_EQ(call("GET", "/me/push", "key").status, 403);
}

std::string store_name(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::kMemory ? "Memory" : "Sqlite";
}
INSTANTIATE_TEST_SUITE_P(Stores, PushRoutesTest, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite), store_name);
INSTANTIATE_TEST_SUITE_P(Stores, LocalPushRoutesTest, ::testing::Values(StoreKind::kMemory, StoreKind::kSqlite),
                         store_name);

}  // namespace
}  // namespace ruk::api::push
