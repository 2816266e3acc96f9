// The space graph: connections keyed by direction with revision-guarded writes, and the reach
// index, which file writes through connections never fill.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/core/store/memory/state/workspace_graph_state.hpp"
#include "ruk/core/store/workspace_graph_store.hpp"

namespace ruk::store::memory::testing {
namespace {

WorkspaceConnectionRecord connection(const std::string& org, const std::string& from, const std::string& to,
                                     std::uint64_t revision = 1) {
  WorkspaceConnectionRecord r;
  r.organisation_id = org;
  r.from_workspace_id = from;
  r.to_workspace_id = to;
  r.revision = revision;
  return r;
}

struct GraphTest : MemoryStoreTest {
  WorkspaceGraphStore& graph = *stores.workspace_graph_store;
};

TEST_F(GraphTest, ConnectionsAreKeyedByDirectionAndGuardedByRevision) {
  EXPECT_FALSE(*graph.put_space_connection(connection("o", "a", "b"), events({"e1"})));
  WorkspaceConnectionRecord differs = connection("o", "a", "b", 9);
  differs.state = ConnectionState::kActive;
  EXPECT_TRUE(*graph.put_space_connection(differs, events({"refused"})));  // taken, nothing changes
  EXPECT_FALSE(graph.get_space_connection("o", "b", "a")->has_value());

  WorkspaceConnectionRecord next = connection("o", "a", "b", 7);  // any revision the writer chose
  next.permission = ConnectionPermission::kReadWrite;
  EXPECT_TRUE(*graph.update_space_connection(next, 0, events({"refused"})));
  EXPECT_TRUE(*graph.update_space_connection(connection("o", "x", "y"), 1, events({"refused"})));
  EXPECT_FALSE(*graph.update_space_connection(next, 1, events({"e2"})));
  EXPECT_EQ(**graph.get_space_connection("o", "a", "b"), next);

  EXPECT_TRUE(*graph.delete_space_connection(next, 1, events({"refused"})));
  EXPECT_TRUE(*graph.delete_space_connection(connection("o", "b", "a"), 1, events({"refused"})));
  EXPECT_FALSE(*graph.delete_space_connection(connection("o", "a", "b"), 7, events({"e3"})));
  EXPECT_FALSE(graph.get_space_connection("o", "a", "b")->has_value());
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2", "e3"}));
}

TEST_F(GraphTest, ListingsKeepToTheirOrganisation) {
  for (const auto& [from, to] : {std::pair{"b", "a"}, {"a", "c"}, {"a", "b"}})
    graph.put_space_connection(connection("o", from, to), {});
  graph.put_space_connection(connection("o0", "a", "b"), {});
  graph.put_space_connection(connection("oo", "a", "b"), {});
  std::vector<std::string> keys;
  const auto listed = *graph.list_space_connections("o");
  for (const auto& c : listed) keys.push_back(c.from_workspace_id + ">" + c.to_workspace_id);
  EXPECT_EQ(keys, (std::vector<std::string>{"a>b", "a>c", "b>a"}));
  EXPECT_TRUE(graph.list_space_connections("none")->empty());
}

// An entry written into a space through a connection is the file area's record; it must never
// read as reach.
TEST_F(GraphTest, ReachComesOnlyFromItsOwnIndex) {
  ConnectionWrite write{"o", "target", "via", "entry", at_ms(1), EntryKind::kFile};
  const std::vector<FileChange> changes{file_change::PutConnectionWrite{write}};
  ASSERT_TRUE(stores.file_store->apply_file_change(changes, {}));
  for (const auto& [subject, via, space] : {std::tuple{"target", "via", "entry"}, {"via", "target", "entry"},
                                            {"user", "via", "target"}, {"user", "target", "via"}}) {
    EXPECT_TRUE(graph.list_connected_spaces("o", subject, via)->empty());
    EXPECT_FALSE(graph.find_space_connection("o", subject, via, space)->has_value());
  }

  with_state<WorkspaceGraphState>([&](WorkspaceGraphState& s) {
    for (const char* space : {"s2", "s1"})
      s.reach.emplace(std::tuple("o", "user", "via", space),
                      SpaceReachEntry{"o", "user", "via", space, at_ms(1), ConnectionPermission::kWrite});
  });
  const auto reached = *graph.list_connected_spaces("o", "user", "via");
  ASSERT_EQ(reached.size(), 2u);
  EXPECT_EQ(reached[0].workspace_id, "s1");
  EXPECT_EQ((*graph.find_space_connection("o", "user", "via", "s2"))->permission, ConnectionPermission::kWrite);
  EXPECT_FALSE(graph.find_space_connection("o", "user", "other", "s2")->has_value());
}

}  // namespace
}  // namespace ruk::store::memory::testing
