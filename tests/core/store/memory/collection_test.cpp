// Collections of spaces: guarded create and revision update, name claims, board views and the
// purge of one space.
#include <gtest/gtest.h>

#include "memory_fixture.hpp"
#include "ruk/core/store/collection_store.hpp"

namespace ruk::store::memory::testing {
namespace {

CollectionRecord collection(const std::string& org, const std::string& space, const std::string& id,
                            std::uint64_t revision = 1) {
  CollectionRecord c;
  c.organisation_id = org;
  c.workspace_id = space;
  c.id = id;
  c.name = "name-" + id;
  c.revision = revision;
  return c;
}

CollectionNameClaim claim(const std::string& space, const std::string& name, const std::string& collection_id) {
  return {"o", space, name, collection_id, "file-" + collection_id, at_ms(1)};
}

CollectionViewRecord view(const std::string& space, const std::string& file_id) {
  return {"o", space, file_id, "tasks", "Board " + file_id, at_ms(2)};
}

struct CollectionTest : MemoryStoreTest {
  CollectionStore& cs = *stores.collection_store;
  std::vector<std::string> ids(const std::string& org, const std::string& space) {
    std::vector<std::string> out;
    const auto listed = *cs.list_space_collections(org, space);
    for (const auto& c : listed) out.push_back(c.id);
    return out;
  }
};

// Refusals are answers: the stored record and the outbox stay as they were.
TEST_F(CollectionTest, CreateOnceAndUpdateOnTheStoredRevision) {
  EXPECT_FALSE(*cs.put_collection(collection("o", "s", "c"), events({"e1"})));
  CollectionRecord other = collection("o", "s", "c", 9);
  other.label = "second";
  EXPECT_TRUE(*cs.put_collection(other, events({"refused"})));
  EXPECT_TRUE(*cs.update_collection(other, 0, events({"refused"})));                       // stale
  EXPECT_TRUE(*cs.update_collection(collection("o", "s", "gone"), 1, events({"refused"})));  // missing
  EXPECT_EQ(cs.list_space_collections("o", "s")->front(), collection("o", "s", "c"));
  EXPECT_FALSE(*cs.update_collection(other, 1, events({"e2"})));
  EXPECT_EQ(cs.list_space_collections("o", "s")->front(), other);
  EXPECT_EQ(outbox_ids(), (std::vector<std::string>{"e1", "e2"}));
}

TEST_F(CollectionTest, ListingsKeepToTheirSpaceInIdOrder) {
  for (const char* id : {"b", "a", "\xc3\xa9", "c"}) cs.put_collection(collection("o", "s", id), {});
  cs.put_collection(collection("o2", "s", "x"), {});
  cs.put_collection(collection("o", "t", "y"), {});
  cs.put_collection(collection("o", "s0", "z"), {});
  EXPECT_EQ(ids("o", "s"), (std::vector<std::string>{"a", "b", "c", "\xc3\xa9"}));
  EXPECT_TRUE(ids("o", "none").empty());
}

TEST_F(CollectionTest, NameClaimsAreHeldByOneCollection) {
  EXPECT_FALSE(cs.get_collection_name_claim("o", "s", "Tasks")->has_value());
  const CollectionNameClaim first = claim("s", "Tasks", "c1");
  EXPECT_EQ(*cs.claim_collection_name(first), first);
  EXPECT_EQ(*cs.claim_collection_name(claim("s", "Tasks", "c2")), first);  // taken: the holder's claim
  EXPECT_EQ(cs.claim_collection_name(claim("s2", "Tasks", "c2"))->collection_id, "c2");
  ASSERT_TRUE(cs.release_collection_name("o", "s", "Tasks", "c2"));  // not the holder
  EXPECT_EQ(**cs.get_collection_name_claim("o", "s", "Tasks"), first);
  ASSERT_TRUE(cs.release_collection_name("o", "s", "Tasks", "c1"));
  EXPECT_EQ(cs.claim_collection_name(claim("s", "Tasks", "c2"))->collection_id, "c2");
}

TEST_F(CollectionTest, PurgeTakesOnlyItsSpace) {
  for (const char* space : {"s", "s0", "t"}) {
    cs.put_collection(collection("o", space, "c"), {});
    cs.claim_collection_name(claim(space, "n", "c"));
    ASSERT_TRUE(cs.put_collection_view(view(space, "f1")));
  }
  cs.put_collection(collection("o2", "s", "c"), {});
  ASSERT_TRUE(cs.put_collection_view(view("s", "f0")));
  ASSERT_TRUE(cs.delete_collection_view("o", "s", "missing"));
  EXPECT_EQ(cs.list_collection_views("o", "s")->size(), 2u);
  EXPECT_EQ(cs.list_collection_views("o", "s")->front().file_id, "f0");

  ASSERT_TRUE(cs.purge_workspace_collections("o", "s"));
  EXPECT_TRUE(ids("o", "s").empty());
  EXPECT_TRUE(cs.list_collection_views("o", "s")->empty());
  EXPECT_FALSE(cs.get_collection_name_claim("o", "s", "n")->has_value());
  for (const char* space : {"s0", "t"}) {
    EXPECT_EQ(ids("o", space).size(), 1u);
    EXPECT_EQ(cs.list_collection_views("o", space)->size(), 1u);
    EXPECT_TRUE(cs.get_collection_name_claim("o", space, "n")->has_value());
  }
  EXPECT_EQ(ids("o2", "s").size(), 1u);
}

}  // namespace
}  // namespace ruk::store::memory::testing
