// Packages: versions stored once with their files by path, the public and always-on lists, imports
// with the default import, open-with choices, space agents and the purge of a space.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/package_store.hpp"

namespace ruk::store::memory::testing {
namespace {

PackageRecord package(const std::string& version, const std::string& author = "a") {
  PackageRecord p;
  p.organisation_id = "ruk-platform";
  p.workspace_id = "ruk-core";
  p.version_id = version;
  p.source = "seed";
  p.author = author;
  return p;
}

PackageFile file(const std::string& path, const std::string& content = "x") {
  return {path, "hash", content, content.size()};
}

WorkspaceVersionRef ref(const std::string& org, const std::string& space, const std::string& version = "v1") {
  return {org, space, version, at_ms(1)};
}

WorkspaceAgentRecord agent(const std::string& space, const std::string& id, const std::string& settings = "{}",
                           const std::string& org = "o") {
  return {org, space, id, settings};
}

WorkspaceImportRecord import_of(const std::string& space) {
  WorkspaceImportRecord i;
  i.organisation_id = "o";
  i.workspace_id = space;
  i.source_organisation_id = "ruk-platform";
  i.source_workspace_id = "gallery";
  return i;
}

OpenWithRecord choice(const std::string& space, const std::string& owner, const std::string& extension) {
  return {"o", space, owner, extension, "viewer", space, at_ms(1)};
}

template <class T, class Field>
std::vector<std::string> fields(const std::vector<T>& items, Field field) {
  std::vector<std::string> out;
  for (const auto& item : items) out.push_back(item.*field);
  return out;
}

struct PackageTest : MemoryStoreTest {
  PackageStore& ps = *stores.package_store;
};

TEST_F(PackageTest, VersionsAreStoredOnceWithTheirFilesByPath) {
  const std::vector<PackageFile> files{file("b.md"), file("a.md", "first"), file("B.md"), file("a.md", "second")};
  EXPECT_TRUE(*ps.put_package(package("v1"), files));
  EXPECT_FALSE(*ps.put_package(package("v1", "someone else"), std::vector<PackageFile>{file("z.md")}));
  EXPECT_EQ((*ps.get_package("ruk-platform", "ruk-core", "v1"))->author, "a");
  const auto listed = *ps.list_package_files("ruk-platform", "ruk-core", "v1");
  EXPECT_EQ(fields(listed, &PackageFile::path), (std::vector<std::string>{"B.md", "a.md", "a.md", "b.md"}));
  EXPECT_EQ(listed[1].content, "first");  // a stable sort keeps equal paths in their given order
  EXPECT_EQ((*ps.get_package_file("ruk-platform", "ruk-core", "v1", "a.md"))->content, "first");
  EXPECT_FALSE(ps.get_package_file("ruk-platform", "ruk-core", "v1", "./a.md")->has_value());
  EXPECT_TRUE(ps.list_package_files("ruk-platform", "ruk-core", "v2")->empty());
  EXPECT_FALSE(ps.get_package_file("ruk-platform", "ruk-core", "v2", "a.md")->has_value());
}

TEST_F(PackageTest, PublicAndAlwaysOnListsAreApart) {
  ASSERT_TRUE(ps.put_public_space(ref("p", "b", "v1")));
  ASSERT_TRUE(ps.put_public_space(ref("p", "b", "v2")));
  ASSERT_TRUE(ps.put_public_space(ref("p", "a")));
  ASSERT_TRUE(ps.put_public_space(ref("p2", "c")));  // begins with the asked organisation's id
  ASSERT_TRUE(ps.put_always_on_space(ref("p", "core")));
  const auto public_spaces = *ps.list_public_spaces("p");
  EXPECT_EQ(fields(public_spaces, &WorkspaceVersionRef::workspace_id), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(public_spaces[1].version_id, "v2");
  ASSERT_TRUE(ps.delete_public_space("p", "core"));  // not on this list: nothing
  ASSERT_TRUE(ps.delete_public_space("p", "a"));
  EXPECT_EQ(ps.list_public_spaces("p")->size(), 1u);
  EXPECT_EQ(fields(*ps.list_always_on_spaces("p"), &WorkspaceVersionRef::workspace_id),
            (std::vector<std::string>{"core"}));
}

TEST_F(PackageTest, ImportsAndTheDefaultImport) {
  ASSERT_TRUE(ps.put_space_agents(std::vector{agent("s", "keep"), agent("s", "writer", "old")}, {}));
  ASSERT_TRUE(ps.put_import(import_of("s"), std::vector{agent("s", "writer", "new"), agent("s", "reader")},
                            events({"e1"})));
  EXPECT_EQ(fields(*ps.list_space_agents("o", "s"), &WorkspaceAgentRecord::agent_id),
            (std::vector<std::string>{"keep", "reader", "writer"}));
  EXPECT_EQ(ps.list_space_agents("o", "s")->back().settings_json, "new");
  ASSERT_TRUE(ps.put_space_agents(std::vector{agent("s", "x", "{}", "o2")}, {}));
  const SpaceAgents both = *ps.list_space_agents_and_withheld("o", "s");
  EXPECT_EQ(both.agents.size(), 3u);
  EXPECT_TRUE(both.withheld.empty());

  ASSERT_TRUE(ps.put_import(import_of("t"), {}, {}));
  ASSERT_TRUE(ps.set_default_import("o", ref("o", "s"), events({"e2"})));
  ASSERT_TRUE(ps.set_default_import("o", ref("o", "t"), {}));
  EXPECT_EQ(**ps.get_default_import("o"), ref("o", "t"));
  ASSERT_TRUE(ps.set_default_import("o", std::nullopt, events({"e3"})));
  EXPECT_FALSE(ps.get_default_import("o")->has_value());
  const auto imports = *ps.list_imports("o");
  for (const auto& i : imports) EXPECT_TRUE(i.default_chosen) << i.workspace_id;  // flags stay

  ASSERT_TRUE(ps.set_default_import("o", ref("elsewhere", "missing"), {}));  // stored as given
  EXPECT_EQ((*ps.get_default_import("o"))->organisation_id, "elsewhere");
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3"}));
}

TEST_F(PackageTest, OpenWithChoicesAndThePurgeOfASpace) {
  for (const auto& c : {choice("s", "u1", "pdf"), choice("s", "u1", "csv"), choice("s", "workspace", "pdf"),
                        choice("s", "u2", "pdf"), choice("t", "u1", "pdf")})
    ASSERT_TRUE(ps.put_open_with(c, {}));
  EXPECT_EQ(fields(*ps.list_open_with("o", "s", "u1"), &OpenWithRecord::extension),
            (std::vector<std::string>{"csv", "pdf"}));
  EXPECT_EQ(ps.list_open_with("o", "s", "workspace")->size(), 1u);
  ASSERT_TRUE(ps.delete_open_with("o", "s", "u1", "doc", events({"e1"})));
  ASSERT_TRUE(ps.delete_open_with("o", "s", "u1", "csv", {}));
  EXPECT_EQ(ps.list_open_with("o", "s", "u1")->size(), 1u);

  ASSERT_TRUE(ps.put_import(import_of("s"), std::vector{agent("s", "a")}, {}));
  ASSERT_TRUE(ps.put_import(import_of("t"), std::vector{agent("t", "a")}, {}));
  ASSERT_TRUE(ps.set_default_import("o", ref("o", "s"), {}));
  ASSERT_TRUE(ps.purge_space_packages("o", "s"));
  EXPECT_TRUE(ps.list_open_with("o", "s", "u1")->empty());
  EXPECT_TRUE(ps.list_open_with("o", "s", "workspace")->empty());
  EXPECT_TRUE(ps.list_space_agents("o", "s")->empty());
  EXPECT_EQ(fields(*ps.list_imports("o"), &WorkspaceImportRecord::workspace_id), (std::vector<std::string>{"t"}));
  EXPECT_EQ(ps.list_space_agents("o", "t")->size(), 1u);
  EXPECT_EQ(ps.list_open_with("o", "t", "u1")->size(), 1u);
  EXPECT_EQ((*ps.get_default_import("o"))->workspace_id, "s");  // the default stays
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1"}));
}

}  // namespace
}  // namespace ruk::store::memory::testing
