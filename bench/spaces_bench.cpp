// The space guard plus the space view, the two steps every request on a space starts with, for an
// organisation of 500 spaces (each with members and a recent self-join) on the memory store and
// on the SQLite store, side by side.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "ruk/core/domain/space_view.hpp"
#include "ruk/core/domain/users.hpp"
#include "ruk/core/store/memory/memory_bundle.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/organisation_store.hpp"
#include "ruk/core/store/sqlite/database.hpp"
#include "ruk/core/store/sqlite/sqlite_bundle.hpp"
#include "ruk/core/store/user_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace {

using namespace ruk;

constexpr int kSpaces = 500;
constexpr int kMembersPerSpace = 20;

struct BenchDir {
  BenchDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("ruk-spaces-bench-" + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~BenchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

struct Organisation {
  std::unique_ptr<BenchDir> dir;
  domain::SpaceServices services;
  domain::Caller owner;
};

void fill(Organisation& org) {
  auto& stores = org.services.stores;
  const Instant now = org.services.clock->now();
  store::OrganisationRecord record;
  record.id = "o1";
  record.slug = "bench";
  record.name = "Bench";
  (void)stores.organisation_store->create_organisation(record, {});
  org.owner.user = domain::new_user_record("o1", "owner@example.org", "Owner", store::Role::kOwner,
                                           store::UserIdentity{"local", "owner"}, now);
  (void)stores.user_store->create_user(org.owner.user, {});
  for (int s = 0; s < kSpaces; ++s) {
    store::WorkspaceRecord space;
    space.organisation_id = "o1";
    space.id = "space-" + std::to_string(1000 + s);
    space.name = "Space " + std::to_string(s);
    space.colour = "green";
    space.revision = 1;
    space.time_zone = "Asia/Tokyo";
    std::vector<store::WorkspaceMemberRecord> members;
    for (int m = 0; m < kMembersPerSpace; ++m) {
      store::WorkspaceMemberRecord member;
      member.organisation_id = "o1";
      member.workspace_id = space.id;
      member.user_id = m == 0 ? org.owner.user.id : "member-" + std::to_string(m);
      member.workspace_role = store::WorkspaceRole::kEditor;
      member.joined_via = m == 1 ? store::JoinedVia::kSelfJoin : store::JoinedVia::kAdded;
      member.joined_at = now;
      member.updated_at = now;
      members.push_back(member);
    }
    (void)stores.workspace_store->create_workspace(space, members, {});
  }
}

Organisation memory_organisation() {
  Organisation org;
  org.services.stores = store::memory::memory_bundle(store::memory::MemoryStore::create());
  org.services.clock = std::make_shared<SystemClock>();
  fill(org);
  return org;
}

Organisation sqlite_organisation() {
  Organisation org;
  org.dir = std::make_unique<BenchDir>();
  org.services.stores = store::memory::memory_bundle(store::memory::MemoryStore::create());
  org.services.clock = std::make_shared<SystemClock>();
  auto conn = store::sqlite::open_local_database(org.dir->path / store::sqlite::kDatabaseFileName);
  if (!conn) throw std::runtime_error(conn.error().text());
  auto sqlite = std::make_shared<store::sqlite::SqliteStore>(std::move(*conn), org.services.clock);
  store::sqlite::assign_sqlite_stores(org.services.stores, sqlite);
  fill(org);
  return org;
}

template <Organisation (*Open)()>
void BM_SpaceAccessAndView(benchmark::State& state) {
  Organisation org = Open();
  int next = 0;
  for (auto _ : state) {
    const std::string id = "space-" + std::to_string(1000 + next++ % kSpaces);
    auto view = domain::get_space(org.services, org.owner, "o1", id);
    if (!view) state.SkipWithError("the view failed");
    benchmark::DoNotOptimize(view);
  }
}

BENCHMARK_TEMPLATE(BM_SpaceAccessAndView, memory_organisation)->Name("SpaceAccessAndView/Memory/500spaces");
BENCHMARK_TEMPLATE(BM_SpaceAccessAndView, sqlite_organisation)->Name("SpaceAccessAndView/Sqlite/500spaces");

}  // namespace
