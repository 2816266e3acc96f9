// Sandbox environments: names unique per organisation, guarded updates and deletes on the
// updated_at stamp, one busy build per environment, versions and the image removal queue.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/sandbox_environment_store.hpp"

namespace ruk::store::memory::testing {
namespace {

using Write = SandboxEnvironmentWrite;
using Status = SandboxBuildStatus;

SandboxEnvironmentRecord environment(const std::string& org, const std::string& id, const std::string& name,
                                     Instant updated = at_ms(1)) {
  SandboxEnvironmentRecord e;
  e.organisation_id = org;
  e.id = id;
  e.name = name;
  e.updated_at = updated;
  return e;
}

SandboxBuildRecord build(const std::string& env, const std::string& id, Status status = Status::kQueued,
                         const std::string& org = "o") {
  SandboxBuildRecord b;
  b.organisation_id = org;
  b.environment_id = env;
  b.id = id;
  b.status = status;
  return b;
}

ImageRemovalRecord removal(const std::string& org, const std::string& env, Instant at) {
  return {org, env, "registry/" + org + "/" + env, at};
}

template <class T>
std::vector<std::string> ids_of(const std::vector<T>& items) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.id);
  return out;
}

struct EnvironmentTest : MemoryStoreTest {
  SandboxEnvironmentStore& env = *stores.sandbox_environment_store;
  Write create(const SandboxEnvironmentRecord& e, const std::string& build_id = "b0",
               std::initializer_list<const char*> ev = {}) {
    return *env.create_environment(e, build(e.id, build_id), events(ev));
  }
};

TEST_F(EnvironmentTest, NamesAreUniquePerOrganisationAndWritesCheckTheStamp) {
  EXPECT_EQ(create(environment("o", "e1", "py"), "b1", {"e1"}), Write::kWritten);
  EXPECT_EQ(create(environment("o", "e2", "py"), "b2", {"refused"}), Write::kNameTaken);
  EXPECT_EQ(create(environment("o", "e1", "other"), "b3", {"refused"}), Write::kConflict);
  EXPECT_EQ(create(environment("o2", "e1", "py")), Write::kWritten);
  EXPECT_EQ(create(environment("o", "e3", "node")), Write::kWritten);

  const auto renamed = environment("o", "e1", "python", at_ms(2));
  EXPECT_EQ(*env.update_environment(renamed, at_ms(0), events({"refused"})), Write::kConflict);
  EXPECT_EQ(*env.update_environment(environment("o", "e1", "node", at_ms(2)), at_ms(1), events({"refused"})),
            Write::kNameTaken);
  EXPECT_EQ(*env.update_environment(renamed, at_ms(1), events({"e2"})), Write::kWritten);
  EXPECT_EQ(*env.update_environment(renamed, at_ms(2), {}), Write::kWritten);  // its own name is not taken
  EXPECT_EQ((*env.get_environment_by_name("o", "python"))->id, "e1");
  EXPECT_FALSE(env.get_environment_by_name("o", "py")->has_value());
  EXPECT_EQ(ids_of(*env.list_environments("o")), (std::vector<std::string>{"e1", "e3"}));
  EXPECT_EQ(*env.environment_count(), 3u);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2"}));
}

TEST_F(EnvironmentTest, DeletionKeepsBuildsAndVersionsUntilTheRemovalIsFinished) {
  const auto e = environment("o", "e1", "py");
  ASSERT_EQ(create(e, "b1"), Write::kWritten);
  ASSERT_TRUE(env.put_build_and_version({"o", "e1", 1, "sha256:x", 10, at_ms(1), "", std::nullopt}, build("e1", "b1", Status::kSucceeded),
                                        {}));
  ASSERT_TRUE(env.start_build(build("e1", "b2"), {}));  // busy again
  const auto gone = removal("o", "e1", at_ms(9));
  EXPECT_EQ(*env.delete_environment(environment("o", "e1", "py", at_ms(0)), gone, events({"refused"})),
            Write::kConflict);
  EXPECT_EQ(*env.delete_environment(e, gone, events({"e1"})), Write::kWritten);
  EXPECT_EQ(*env.delete_environment(e, gone, {}), Write::kConflict);  // deleted meanwhile
  EXPECT_EQ(*env.update_environment(e, e.updated_at, {}), Write::kConflict);
  EXPECT_FALSE(env.get_environment_by_name("o", "py")->has_value());
  EXPECT_EQ(env.list_environment_builds("o", "e1")->size(), 2u);
  EXPECT_EQ(env.list_environment_versions("o", "e1")->size(), 1u);
  // The busy marker of the old key blocks a recreation under that key until the removal is done.
  EXPECT_EQ(create(e, "b3"), Write::kConflict);
  ASSERT_TRUE(env.finish_image_removal(gone));
  EXPECT_TRUE(env.list_environment_builds("o", "e1")->empty());
  EXPECT_TRUE(env.list_environment_versions("o", "e1")->empty());
  EXPECT_TRUE(env.list_image_removals(10)->empty());
  EXPECT_EQ(create(e, "b3"), Write::kWritten);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1"}));
}

TEST_F(EnvironmentTest, OneBuildAtATimeAndOrderedListings) {
  ASSERT_EQ(create(environment("o", "e1", "py"), "0001"), Write::kWritten);
  EXPECT_TRUE(*env.start_build(build("e1", "0002"), events({"refused"})));  // the first build is queued
  EXPECT_FALSE(*env.start_build(build("e1", "0001", Status::kRunning), {}));  // the same build again
  ASSERT_TRUE(env.put_build(build("e1", "0001", Status::kFailed), {}));
  EXPECT_FALSE(*env.start_build(build("e1", "0002"), events({"e1"})));
  // A finished build that is not the busy one leaves the marker alone.
  ASSERT_TRUE(env.put_build(build("e1", "0000", Status::kSucceeded), {}));
  EXPECT_TRUE(*env.start_build(build("e1", "0003"), {}));
  EXPECT_EQ(ids_of(*env.list_environment_builds("o", "e1")), (std::vector<std::string>{"0002", "0001", "0000"}));
  EXPECT_EQ((*env.get_build("o", "0001"))->status, Status::kFailed);
  ASSERT_TRUE(env.put_build(build("e9", "x1", Status::kQueued, "o2"), {}));
  EXPECT_FALSE(env.get_build("o", "x1")->has_value());  // another organisation's build

  for (std::uint32_t v : {10u, 2u, 5u}) ASSERT_TRUE(env.put_build_and_version({"o", "e1", v, "d", 0, {}, "", std::nullopt}, build("e1", "0002"), {}));
  ASSERT_TRUE(env.delete_environment_version("o", "e1", 5));
  std::vector<std::uint32_t> versions;
  const auto listed = *env.list_environment_versions("o", "e1");
  for (const auto& v : listed) versions.push_back(v.version);
  EXPECT_EQ(versions, (std::vector<std::uint32_t>{2, 10}));
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1"}));
}

TEST_F(EnvironmentTest, ImageRemovalsComeOldestFirst) {
  for (const auto& r : {removal("o", "b", at_ms(5)), removal("o2", "a", at_ms(3)), removal("o", "z", at_ms(3)),
                        removal("o", "a", at_ms(3))}) {
    SandboxEnvironmentRecord e = environment(r.organisation_id, r.environment_id, r.environment_id);
    ASSERT_EQ(create(e), Write::kWritten);
    ASSERT_EQ(*env.delete_environment(e, r, {}), Write::kWritten);
  }
  EXPECT_TRUE(env.list_image_removals(0)->empty());
  const auto all = *env.list_image_removals(100);
  std::vector<std::string> order;
  for (const auto& r : all) order.push_back(r.organisation_id + "/" + r.environment_id);
  EXPECT_EQ(order, (std::vector<std::string>{"o/a", "o/z", "o2/a", "o/b"}));
  EXPECT_EQ(env.list_image_removals(2)->size(), 2u);
}

}  // namespace
}  // namespace ruk::store::memory::testing
