// Environments as callers see them: status, current version and run rules from builds and
// versions; who sees which; built-ins first and never shadowed; reading one by exact name.
#include <gtest/gtest.h>

#include "ruk/base/manual_clock.hpp"
#include "ruk/core/sandbox/environments.hpp"
#include "ruk/core/store/memory/memory_store.hpp"
#include "ruk/core/store/sandbox_environment_store.hpp"
#include "ruk/core/store/workspace_store.hpp"

namespace ruk::sandbox {
namespace {

using store::SandboxBuildStatus;

RunEnvironment builtin(std::string name, std::optional<std::string> image = std::nullopt) {
  return {std::move(name), "built in", {{"*.sh", {"bash", "{file}"}}}, std::move(image), std::nullopt};
}

store::SandboxEnvironmentRecord record(std::string id, std::string name,
                                       std::optional<std::vector<std::string>> spaces = std::nullopt) {
  store::SandboxEnvironmentRecord r;
  r.organisation_id = "o";
  r.id = std::move(id);
  r.name = std::move(name);
  r.source = store::ImageSource{"docker.io/library/python:3.12", std::nullopt};
  r.workspace_ids = std::move(spaces);
  return r;
}

store::SandboxBuildRecord build(const std::string& env, std::string id, std::uint32_t version,
                                SandboxBuildStatus status = SandboxBuildStatus::kQueued) {
  store::SandboxBuildRecord b;
  b.organisation_id = "o";
  b.environment_id = env;
  b.id = std::move(id);
  b.version = version;
  b.status = status;
  return b;
}

store::EnvironmentVersionRecord version(const std::string& env, std::uint32_t number,
                                        std::optional<std::vector<RunRule>> runs = std::nullopt) {
  store::EnvironmentVersionRecord v;
  v.organisation_id = "o";
  v.environment_id = env;
  v.version = number;
  v.digest = "sha256:" + std::to_string(number);
  v.runs = std::move(runs);
  return v;
}

struct EnvironmentsTest : ::testing::Test {
  std::shared_ptr<store::memory::MemoryStore> memory = store::memory::MemoryStore::create(
      store::memory::MemoryClocks{std::make_shared<ManualClock>(), std::make_shared<ManualClock>()});
  store::Stores stores = memory->stores();
  EnvironmentStores env_stores{*stores.sandbox_environment_store, *stores.workspace_store};
  EnvironmentSettings settings{{builtin("shell"), builtin("python")}, false, true, true, false};

  void add(const store::SandboxEnvironmentRecord& r, const store::SandboxBuildRecord& first) {
    ASSERT_EQ(*stores.sandbox_environment_store->create_environment(r, first, {}), store::SandboxEnvironmentWrite::kWritten);
  }
  void finish(const store::SandboxBuildRecord& b, std::optional<store::EnvironmentVersionRecord> v) {
    if (v) {
      ASSERT_TRUE(stores.sandbox_environment_store->put_build_and_version(*v, b, {}));
    } else {
      ASSERT_TRUE(stores.sandbox_environment_store->put_build(b, {}));
    }
  }
  void member(const std::string& user, const std::string& space) {
    store::WorkspaceMemberRecord m;
    m.organisation_id = "o";
    m.workspace_id = space;
    m.user_id = user;
    ASSERT_TRUE(stores.workspace_store->put_member(std::span(&m, 1), {}, {}));
  }
  std::vector<std::string> names(const EnvironmentCaller& caller) {
    auto views = list_environments(settings, env_stores, caller, "o");
    EXPECT_TRUE(views);
    std::vector<std::string> out;
    for (const auto& v : *views) out.push_back(v.name);
    return out;
  }
};

// The status follows the newest build: importing while it runs, failed with no version, ready
// (and the earlier version current) after a failed rebuild.
TEST_F(EnvironmentsTest, StatusFollowsTheNewestBuild) {
  auto r = record("e1", "tools");
  add(r, build("e1", "b1", 1));
  auto view = environment_view(*stores.sandbox_environment_store, r);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->status, EnvironmentStatus::kImporting);
  EXPECT_EQ(view->last_build->id, "b1");
  EXPECT_FALSE(view->current_version);

  finish(build("e1", "b1", 1, SandboxBuildStatus::kFailed), std::nullopt);
  EXPECT_EQ(environment_view(*stores.sandbox_environment_store, r)->status, EnvironmentStatus::kFailed);

  ASSERT_FALSE(*stores.sandbox_environment_store->start_build(build("e1", "b2", 2), {}));
  finish(build("e1", "b2", 2, SandboxBuildStatus::kSucceeded), version("e1", 2));
  ASSERT_FALSE(*stores.sandbox_environment_store->start_build(build("e1", "b3", 3), {}));
  EXPECT_EQ(environment_view(*stores.sandbox_environment_store, r)->status, EnvironmentStatus::kImporting);
  finish(build("e1", "b3", 3, SandboxBuildStatus::kFailed), std::nullopt);
  view = environment_view(*stores.sandbox_environment_store, r);
  EXPECT_EQ(view->status, EnvironmentStatus::kReady);
  EXPECT_EQ(view->current_version->version, 2u);
  EXPECT_EQ(view->last_build->id, "b3");

  store::SandboxEnvironmentRecord dockerfile = record("e2", "built");
  dockerfile.source = store::DockerfileSource{"w", "f", "Dockerfile", {}};
  add(dockerfile, build("e2", "b4", 1));
  EXPECT_EQ(environment_view(*stores.sandbox_environment_store, dockerfile)->status, EnvironmentStatus::kBuilding);
}

// A pin to a missing version shows the latest; the record's own (even empty) rules win over the
// version's label.
TEST(EnvironmentRules, CurrentVersionAndRunRules) {
  const std::vector<RunRule> label = {{"*.py", {"python", "{file}"}}};
  const std::vector<store::EnvironmentVersionRecord> versions = {version("e", 1), version("e", 3, label),
                                                                  version("e", 2)};
  EXPECT_EQ(select_current_version(std::nullopt, versions)->version, 3u);
  EXPECT_EQ(select_current_version(2, versions)->version, 2u);
  EXPECT_EQ(select_current_version(9, versions)->version, 3u);
  EXPECT_FALSE(select_current_version(1, {}));

  auto r = record("e", "x");
  const auto current = select_current_version(std::nullopt, versions);
  EXPECT_EQ(effective_run_rules(r, current), label);
  r.runs = std::vector<RunRule>{};
  EXPECT_TRUE(effective_run_rules(r, current).empty());
}

// Built-ins come first and hide an organisation environment of their name; members see only what
// their spaces may use; an empty list is for owners and admins alone.
TEST_F(EnvironmentsTest, ListingShowsWhatTheCallerMayUse) {
  add(record("e1", "open"), build("e1", "b1", 1));
  add(record("e2", "mine", std::vector<std::string>{"w1"}), build("e2", "b2", 1));
  add(record("e3", "theirs", std::vector<std::string>{"w2"}), build("e3", "b3", 1));
  add(record("e4", "nobody", std::vector<std::string>{}), build("e4", "b4", 1));
  add(record("e5", "python"), build("e5", "b5", 1));
  member("u", "w1");

  EXPECT_EQ(names({"u", false}), (std::vector<std::string>{"shell", "python", "mine", "open"}));
  EXPECT_EQ(names({"a", true}), (std::vector<std::string>{"shell", "python", "mine", "nobody", "open", "theirs"}));

  settings.local_organisation = true;
  EXPECT_EQ(names({"a", true}), (std::vector<std::string>{"shell", "python"}));
  settings.local_organisation = false;
  settings.organisation_environments = false;
  EXPECT_EQ(names({"a", true}), (std::vector<std::string>{"shell", "python"}));
}

TEST_F(EnvironmentsTest, ReadingByExactName) {
  add(record("e1", "theirs", std::vector<std::string>{"w2"}), build("e1", "b1", 1));
  settings.builtins[1].image = "img";

  auto shell = read_environment(settings, env_stores, {"u", false}, "o", "shell");
  ASSERT_TRUE(shell);
  EXPECT_EQ(shell->kind, EnvironmentKind::kBuiltin);
  EXPECT_EQ(shell->status, EnvironmentStatus::kOff);
  EXPECT_EQ(read_environment(settings, env_stores, {"u", false}, "o", "python")->status, EnvironmentStatus::kReady);
  settings.builtins_ready = true;
  EXPECT_EQ(read_environment(settings, env_stores, {"u", false}, "o", "shell")->status, EnvironmentStatus::kReady);

  EXPECT_TRUE(read_environment(settings, env_stores, {"a", true}, "o", "theirs"));
  for (const char* hidden : {"theirs", "Shell", "missing"}) {
    auto refused = read_environment(settings, env_stores, {"u", false}, "o", hidden);
    ASSERT_FALSE(refused) << hidden;
    EXPECT_EQ(refused.error().as<Refusal>()->code, "environment_not_found");
    EXPECT_EQ(refused.error().as<Refusal>()->message,
              std::string("there is no sandbox environment named \"") + hidden + "\"");
  }
}

// Resolving a name for a space: built-ins must be ready; stored environments must admit the space
// and have a version; the Local organisation never reads the store.
TEST_F(EnvironmentsTest, ResolvingAnEnvironmentForASpace) {
  add(record("e1", "open"), build("e1", "b1", 1));
  finish(build("e1", "b1", 1, SandboxBuildStatus::kSucceeded), version("e1", 1, std::vector<RunRule>{{"*.r", {"R"}}}));
  add(record("e2", "closed", std::vector<std::string>{}), build("e2", "b2", 1));
  add(record("e3", "fresh"), build("e3", "b3", 1));
  settings.builtins[1].image = "img";
  auto& store = *stores.sandbox_environment_store;

  auto python = resolve_sandbox_environment(settings, store, "o", "w1", "python");
  ASSERT_TRUE(python);
  EXPECT_EQ(python->kind, EnvironmentKind::kBuiltin);
  auto open = resolve_sandbox_environment(settings, store, "o", "w1", "open");
  ASSERT_TRUE(open);
  EXPECT_EQ(open->id, "e1");
  EXPECT_EQ(open->current_version->version, 1u);
  EXPECT_EQ(open->runs.front().match, "*.r");

  struct Case {
    const char* name;
    bool local;
    int status;
    std::string message;
  };
  const Case refused[] = {
      {"shell", false, 409, "the shell sandbox environment isn't ready to run code"},
      {"closed", false, 403, "the environment \"closed\" isn't available in this space"},
      {"fresh", false, 409, "the environment \"fresh\" has no ready version"},
      {"missing", false, 404, "there is no sandbox environment named \"missing\""},
      {"open", true, 404, "there is no sandbox environment named \"open\""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    settings.local_organisation = c.local;
    auto r = resolve_sandbox_environment(settings, store, "o", "w1", c.name);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().status(), c.status);
    EXPECT_EQ(r.error().as<Refusal>()->message, c.message);
  }
}

}  // namespace
}  // namespace ruk::sandbox
