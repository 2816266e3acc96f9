// The conversations core under test: the Local organisation's store wiring (SQLite areas over the
// memory store, or the memory store alone), a manual clock, a pacing whose sleeps only move a
// manual monotonic clock, the job queue on the memory transport, and helpers that store users,
// spaces and conversations. The release gate of the people features stays closed unless a test
// opens it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/base/manual_clock.hpp"
#include "ruk/core/conversations/caller.hpp"
#include "ruk/core/conversations/conversation_neighbours.hpp"
#include "ruk/core/conversations/conversation_services.hpp"
#include "ruk/core/domain/release_gate.hpp"
#include "ruk/core/domain/space_services.hpp"
#include "ruk/core/domain/store_neighbours.hpp"
#include "ruk/core/jobs/job_queue.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/core/store/conversation_store.hpp"
#include "ruk/core/store/release_gate_store.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"
#include "sqlite/sqlite_harness.hpp"

namespace ruk::conversations::testing {

enum class StoreKind { kMemory, kSqlite };

inline std::string store_name(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param == StoreKind::kSqlite ? "Sqlite" : "Memory";
}

// Sleeps move a manual monotonic clock and are recorded; nothing waits for real.
struct FakePacing {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::milliseconds> sleeps;
  std::uint64_t random = 0;
  // Runs during each sleep: what other writers do meanwhile.
  std::function<void()> during_sleep;

  Pacing pacing() {
    return Pacing{
        [this] { return now; },
        [this](std::chrono::milliseconds d, std::stop_token) {
          sleeps.push_back(d);
          now += d;
          if (during_sleep) during_sleep();
          return true;
        },
        [this] { return random; },
    };
  }
};

class ConversationFixture : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam() == StoreKind::kSqlite) {
      sqlite_ = store::testing::SqliteFactory::make();
      clock_ = sqlite_->clock;
    }
    memory_ = store::memory::MemoryStore::create(store::memory::MemoryClocks{clock_, clock_});
    stores_ = memory_->stores();
    if (sqlite_) store::sqlite::assign_sqlite_stores(stores_, sqlite_->store);
    transport_ = std::make_shared<jobs::MemoryJobTransport>();
    queue_ = std::make_shared<jobs::JobQueue>(jobs::JobQueue{stores_.job_store, transport_});
  }

  ConversationServices services() {
    ConversationServices s;
    s.stores = stores_;
    s.clock = clock_;
    s.release_gate = gate_;
    s.jobs = queue_;
    s.neighbours = neighbours_;
    auto spaces = std::make_shared<domain::SpaceServices>();
    spaces->stores = stores_;
    spaces->clock = clock_;
    spaces->neighbours = std::make_shared<domain::StoreSpaceNeighbours>(stores_);
    spaces->release_gate = gate_;
    s.spaces = std::move(spaces);
    s.pacing = pacing_.pacing();
    return s;
  }

  // The people features on: the setting, and a release that settled an hour ago.
  void open_people_gate() {
    ASSERT_TRUE(stores_.release_gate_store->add_release_gate_mark({"r1", clock_->now().minus(std::chrono::hours(1)), 1})
                    .has_value());
    gate_ = std::make_shared<domain::ReleaseGate>(domain::ConversationFeatureSettings{true, true, true, true},
                                                  stores_.release_gate_store, clock_);
  }

  Caller add_user(const std::string& id, store::UserStatus status = store::UserStatus::kActive) {
    store::UserRecord user;
    user.id = id;
    user.organisation_id = "org";
    user.email = id + "@example.com";
    user.email_lower = user.email;
    user.display_name = "User " + id;
    user.status = status;
    user.created_at = clock_->now();
    user.updated_at = clock_->now();
    EXPECT_TRUE(stores_.user_store->create_user(user, {}).has_value());
    return Caller{user, false, std::nullopt};
  }

  Caller service_identity(const std::string& id) {
    store::UserRecord user;
    user.id = id;
    user.organisation_id = "org";
    return Caller{user, true, "key-" + id};
  }

  void add_space(const std::string& id, std::vector<std::string> members,
                 store::WorkspaceStatus status = store::WorkspaceStatus::kActive) {
    store::WorkspaceRecord space;
    space.organisation_id = "org";
    space.id = id;
    space.name = "Space " + id;
    space.status = status;
    space.created_at = clock_->now();
    space.updated_at = clock_->now();
    std::vector<store::WorkspaceMemberRecord> records;
    for (auto& user_id : members) {
      store::WorkspaceMemberRecord m;
      m.organisation_id = "org";
      m.workspace_id = id;
      m.user_id = std::move(user_id);
      m.workspace_role = store::WorkspaceRole::kEditor;
      m.joined_at = clock_->now();
      m.updated_at = clock_->now();
      records.push_back(std::move(m));
    }
    ASSERT_TRUE(stores_.workspace_store->create_workspace(space, records, {}).has_value());
  }

  store::ConversationRecord add_conversation(const std::string& id, const std::string& owner,
                                             std::optional<std::string> space = "ws") {
    store::ConversationRecord c;
    c.id = id;
    c.organisation_id = "org";
    c.user_id = owner;
    c.title = "Chat " + id;
    c.workspace_id = std::move(space);
    c.created_at = clock_->now();
    c.updated_at = clock_->now();
    EXPECT_TRUE(stores_.conversation_store->put_conversation(c, {}).has_value());
    return c;
  }

  store::ConversationRecord stored_conversation(const std::string& id) {
    return stores_.conversation_store->get_conversation("org", id).value().value();
  }

  std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
  FakePacing pacing_;
  store::Stores stores_;
  std::shared_ptr<domain::ReleaseGate> gate_;
  std::shared_ptr<jobs::MemoryJobTransport> transport_;
  std::shared_ptr<jobs::JobQueue> queue_;
  std::shared_ptr<ConversationNeighbours> neighbours_ = std::make_shared<ConversationNeighbours>();

 private:
  std::shared_ptr<store::memory::MemoryStore> memory_;
  std::unique_ptr<store::testing::SqliteHarness> sqlite_;
};

}  // namespace ruk::conversations::testing
