// A router over the routes of a person's notifications with conversations with people open, run
// once over each store: two people of one organisation and an API-key caller.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "memory/memory_harness.hpp"
#include "router_fixture.hpp"
#include "ruk/api/http/auth_services.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/store/outbox_store.hpp"
#include "ruk/core/store/release_gate_store.hpp"
#include "sqlite/sqlite_harness.hpp"

namespace ruk::api::notifications::testing {

class KnownSessions final : public SessionResolver {
 public:
  std::map<std::string, Principal> sessions;
  Result<Principal, ApiError> session_from_token(const AppState&, std::string_view token) override {
    auto it = sessions.find(std::string(token));
    if (it == sessions.end()) return fail(new_api_error(401, "unauthenticated", "a valid session is required"));
    return it->second;
  }
};

inline Principal person(std::string org, std::string user) {
  Principal p;
  p.user.id = std::move(user);
  p.user.organisation_id = org;
  p.user.role = store::Role::kMember;
  p.organisation.id = std::move(org);
  return p;
}

enum class StoreKind { kMemory, kSqlite };
inline std::string store_name(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::kMemory ? "Memory" : "Sqlite";
}

class NotificationsWorld : public ::testing::TestWithParam<StoreKind> {
 protected:
  std::unique_ptr<store::testing::StoreHarness> harness;
  std::unique_ptr<store::testing::StoreHarness> gate_harness;
  std::shared_ptr<AppState> state = api::testing::test_state();
  std::shared_ptr<KnownSessions> sessions = std::make_shared<KnownSessions>();

  NotificationsWorld() {
    if (GetParam() == StoreKind::kMemory) {
      harness = store::testing::MemoryFactory::make();
    } else {
      harness = store::testing::SqliteFactory::make();
    }
    harness->clock->set(Instant::from_unix_seconds(1'700'000'000));
    // The SQLite store leaves the gate's records to the memory store, as the Local organisation does.
    if (!harness->stores.release_gate_store) {
      gate_harness = store::testing::MemoryFactory::make();
      harness->stores.release_gate_store = gate_harness->stores.release_gate_store;
    }
    state->core.sessions = sessions;
    state->core.stores = harness->stores;
    sessions->sessions["ada"] = person("o1", "u-ada");
    sessions->sessions["bob"] = person("o1", "u-bob");
    Principal key = person("o1", "si-1");
    key.service_identity = ServiceIdentityDetails{"key-1", std::nullopt, std::nullopt};
    sessions->sessions["key"] = key;
    // A release that settled an hour ago opens the gate once the feature is on.
    EXPECT_TRUE(harness->stores.release_gate_store
                    ->add_release_gate_mark({"r1", harness->clock->now().plus(-std::chrono::hours(1)), 1})
                    .has_value());
    open_gate(true);
  }

  void open_gate(bool open) {
    state->release_gate = std::make_shared<domain::ReleaseGate>(domain::ConversationFeatureSettings{open, false, false, false},
                                                                harness->stores.release_gate_store, harness->clock);
  }

  std::unique_ptr<Router> router_of(std::vector<RouteGroup> routes) {
    RouteRegistry registry;
    registry.add(std::move(routes));
    return std::make_unique<Router>(state, std::move(registry), RouterSettings{"https://app.example", {}, {}},
                                    RouterHooks{});
  }

  static Response call(Router& router, const std::string& method, const std::string& target,
                       const std::string& token = "ada", std::optional<std::string> body = {}) {
    Headers headers;
    headers.add("authorization", "Bearer " + token);
    if (body) headers.add("content-type", "application/json");
    return router.handle(api::testing::make_request(method, target, std::move(headers), body.value_or("")));
  }
  static std::string error_of(Response& r) {
    auto json = api::testing::body_json(r);
    return std::string(json.at("error").at("code").as_string()) + ": " +
           std::string(json.at("error").at("message").as_string());
  }
  std::size_t outbox_size() {
    std::size_t n = 0;
    for (std::int32_t shard = 0; shard < 16; ++shard) {
      auto page = harness->stores.outbox_store->list_unpublished_outbox(shard, std::nullopt, Instant::max(), 10'000);
      if (page) n += page->events.size();
    }
    return n;
  }
};

}  // namespace ruk::api::notifications::testing
