// The index on disk: the registry's layout, ids, generations and their switch, the checkpoint,
// writes that become visible only at commits, scoped deletions and the cap on open writers.
#include <gtest/gtest.h>

#include <xapian.h>

#include <algorithm>
#include <fstream>

#include "core/store/temp_dir.hpp"
#include "index/index_test_support.hpp"
#include "ruk/index/index_registry.hpp"
#include "ruk/index/search.hpp"

namespace ruk::index {
namespace {

namespace fs = std::filesystem;
using store::testing::TempDir;
using testing::file_document;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_text(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> found_ids(const OrgIndex& index, std::string text, std::string space = "s1") {
  SearchQuery query;
  query.text = std::move(text);
  query.readers = {Reader{ReaderKind::kWorkspace, std::move(space)}};
  query.limit = 50;
  auto results = run_search(index, query);
  EXPECT_TRUE(results) << results.error().message();
  std::vector<std::string> ids;
  if (results)
    for (const auto& hit : results->hits) ids.push_back(hit.id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

class IndexStorageTest : public ::testing::Test {
 protected:
  IndexStorageTest() : registry_(*open_index_registry(dir_.path() / "search")) {}

  fs::path org_dir(std::string_view org) const { return organisation_dir(registry_->root(), org); }
  std::shared_ptr<OrgIndex> index(std::string_view org = "org-1") {
    auto opened = registry_->organisation_index(org);
    EXPECT_TRUE(opened) << opened.error().message();
    return opened ? *opened : nullptr;
  }

  TempDir dir_;
  std::shared_ptr<IndexRegistry> registry_;
};

// Old layouts go, unrelated entries stay, and the current layout's tree exists afterwards.
TEST(IndexRegistryOpening, RemovesOlderLayoutsOnly) {
  TempDir dir;
  const auto search = dir.path() / "search";
  write_text(search / "orgs" / "a" / "current", "g1");
  write_text(search / "checkpoint", "1");
  write_text(search / "schema-1" / "x", "");
  write_text(search / "schema-2" / "checkpoint", "1");
  write_text(search / "notes" / "keep", "");
  auto registry = open_index_registry(search);
  ASSERT_TRUE(registry);
  EXPECT_EQ(names_in(search), (std::vector<std::string>{"notes", "schema-2"}));
  EXPECT_TRUE(fs::is_directory(search / "schema-2" / "orgs"));
  EXPECT_EQ(read_file(search / "schema-2" / "checkpoint"), "1");
}

// An id that could name another directory or is out of bounds is refused before the disk is touched.
TEST_F(IndexStorageTest, RefusesInvalidOrganisationIds) {
  EXPECT_TRUE(registry_->organisation_index(std::string(128, 'a')));
  for (const std::string& id : {std::string(129, 'a'), std::string(), std::string("a.b"), std::string("a/b"),
                               std::string(".."), std::string("é")}) {
    auto opened = registry_->organisation_index(id);
    ASSERT_FALSE(opened) << id;
    EXPECT_EQ(opened.error(), IndexError::invalid_id(id));
    EXPECT_EQ(opened.error().message(), "not a valid id: " + id);
  }
  EXPECT_EQ(names_in(registry_->root() / "orgs"), std::vector<std::string>{std::string(128, 'a')});
}

TEST_F(IndexStorageTest, FirstUseCreatesTheFirstGenerationOnce) {
  auto first = index();
  EXPECT_EQ(read_file(org_dir("org-1") / "current"), "g1");
  EXPECT_TRUE(fs::is_directory(org_dir("org-1") / "g1"));
  fs::remove(org_dir("org-1") / "current");  // a second call does not look at the disk
  EXPECT_EQ(index(), first);
}

TEST_F(IndexStorageTest, OpensTheGenerationNamedInCurrent) {
  write_text(org_dir("a") / "current", "  g3\n");
  EXPECT_EQ(index("a")->directory(), org_dir("a") / "g3");
  write_text(org_dir("b") / "current", "g+12");  // named, not there yet: created empty
  EXPECT_EQ(index("b")->directory(), org_dir("b") / "g+12");
}

// `current` is joined to the organisation's directory only when it names a generation.
TEST_F(IndexStorageTest, CurrentNamingAnythingButAGenerationIsRefused) {
  for (const std::string_view name : {"../../elsewhere", "/tmp", "g", "g+", "x1", "g1/../.."}) {
    write_text(org_dir("c") / "current", name);
    const auto opened = registry_->organisation_index("c");
    ASSERT_FALSE(opened) << name;
    EXPECT_EQ(opened.error().kind, IndexError::Kind::kFileSystem) << name;
  }
  EXPECT_FALSE(fs::exists(registry_->root() / "elsewhere"));
}

TEST(Generations, NamesAreGAndADecimalNumber) {
  EXPECT_EQ(parse_generation("g1"), 1u);
  EXPECT_EQ(parse_generation("g+7"), 7u);
  EXPECT_EQ(parse_generation("g18446744073709551615"), UINT64_MAX);
  for (const char* name : {"g", "g+", "g-1", "G1", "g1a", "g18446744073709551616", "1", ""})
    EXPECT_FALSE(parse_generation(name)) << name;
}

// Another schema's index is refused as an engine error and left untouched.
TEST_F(IndexStorageTest, RefusesAnIndexOfAnotherSchema) {
  const auto generation = dir_.path() / "other";
  {
    auto opened = open_generation(generation);
    ASSERT_TRUE(opened);
  }
  {
    Xapian::WritableDatabase db(generation.string());
    db.set_metadata("ruk.schema", "title text\nid text\n");
    db.commit();
  }
  auto reopened = open_generation(generation);
  ASSERT_FALSE(reopened);
  EXPECT_EQ(reopened.error().kind, IndexError::Kind::kEngine);
  EXPECT_EQ(Xapian::Database(generation.string()).get_metadata("ruk.schema"), "title text\nid text\n");
}

// Writes reach searches at the commit; a second write of an id replaces the first.
TEST_F(IndexStorageTest, WritesBecomeVisibleAtTheCommitAndReplaceById) {
  auto org = index();
  ASSERT_TRUE(org->upsert_document(file_document("f1", "budget plan")));
  EXPECT_TRUE(found_ids(*org, "budget").empty());
  ASSERT_TRUE(org->commit_index());
  EXPECT_EQ(found_ids(*org, "budget"), std::vector<std::string>{"file:f1"});

  ASSERT_TRUE(org->upsert_document(file_document("f1", "travel plan")));
  ASSERT_TRUE(org->delete_document("file:never-written"));
  ASSERT_TRUE(org->commit_index());
  EXPECT_TRUE(found_ids(*org, "budget").empty());
  EXPECT_EQ(found_ids(*org, "plan"), std::vector<std::string>{"file:f1"});
  EXPECT_TRUE(org->writer_open());
}

SearchDocument conversation_doc(const std::string& conversation, std::optional<std::string> message,
                                std::optional<std::string> channel = std::nullopt) {
  SearchDocument doc;
  doc.id = message ? "message:" + conversation + ":" + *message : "conversation:" + conversation;
  doc.kind = message ? DocKind::kMessage : DocKind::kConversation;
  doc.workspace_id = "s1";
  doc.readers = {Reader{ReaderKind::kWorkspace, "s1"}};
  doc.title = "weekly sync";
  doc.body = "weekly sync notes";
  doc.conversation_id = conversation;
  doc.message_id = std::move(message);
  doc.channel_id = std::move(channel);
  return doc;
}

TEST_F(IndexStorageTest, DeletingAConversationScopeTakesItsMessagesOnly) {
  auto org = index();
  for (const auto& doc : {conversation_doc("c1", std::nullopt, "ch1"), conversation_doc("c1", "m1", "ch1"),
                          conversation_doc("c2", std::nullopt, "ch1"), conversation_doc("c2", "m1")})
    ASSERT_TRUE(org->upsert_document(doc));
  ASSERT_TRUE(org->commit_index());
  auto in_channel = org->conversation_ids_in_scope(DeleteScope::kChannel, "ch1");
  ASSERT_TRUE(in_channel);
  EXPECT_EQ(*in_channel, (std::vector<std::string>{"conversation:c1", "conversation:c2"}));

  ASSERT_TRUE(org->delete_scope(DeleteScope::kConversation, "c1"));
  ASSERT_TRUE(org->commit_index());
  EXPECT_EQ(found_ids(*org, "weekly"), (std::vector<std::string>{"conversation:c2", "message:c2:m1"}));
}

TEST_F(IndexStorageTest, KeepsTheSixteenMostRecentlyWrittenWritersOpen) {
  std::vector<std::shared_ptr<OrgIndex>> orgs;
  for (int i = 0; i < 17; ++i) {
    orgs.push_back(index("org-" + std::to_string(i)));
    ASSERT_TRUE(orgs.back()->upsert_document(file_document("f", "x")));
  }
  ASSERT_TRUE(orgs[0]->upsert_document(file_document("g", "x")));  // org-0 is now the most recent
  ASSERT_TRUE(registry_->close_idle_writers());
  for (int i = 0; i < 17; ++i) EXPECT_EQ(orgs[i]->writer_open(), i != 1) << i;
  EXPECT_EQ(found_ids(*orgs[1], "x"), std::vector<std::string>{"file:f"});  // closing committed
  ASSERT_TRUE(registry_->close_idle_writers());
  EXPECT_TRUE(orgs[0]->writer_open());
}

TEST_F(IndexStorageTest, CheckpointHoldsTheNumberAlone) {
  ASSERT_TRUE(write_checkpoint(registry_->root(), 1));
  EXPECT_EQ(read_file(registry_->root() / "checkpoint"), "1");
  write_text(registry_->root() / "checkpoint.tmp", "half-written");  // a crash before the rename
  EXPECT_EQ(read_file(registry_->root() / "checkpoint"), "1");
  ASSERT_TRUE(write_checkpoint(registry_->root(), 0));
  EXPECT_EQ(read_file(registry_->root() / "checkpoint"), "0");
}

// A rebuild fills the next generation apart, then switches and removes every older one.
TEST_F(IndexStorageTest, SwitchingGenerationsKeepsOnlyTheNewOne) {
  const auto dir = org_dir("org-1");
  write_text(dir / "current", "g1");
  auto old = index();
  ASSERT_TRUE(old->upsert_document(file_document("old", "archive")));
  ASSERT_TRUE(old->commit_index());
  fs::create_directories(dir / "g7");
  write_text(dir / "notes", "keep");

  auto generation = begin_generation(*registry_, "org-1");
  ASSERT_TRUE(generation);
  EXPECT_EQ(generation->name, "g8");
  ASSERT_TRUE(generation->index->upsert_document(file_document("new", "archive")));
  EXPECT_EQ(found_ids(*index(), "archive"), std::vector<std::string>{"file:old"});  // not switched yet

  ASSERT_TRUE(switch_generation(*registry_, *generation));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"current", "g8", "notes"}));
  EXPECT_EQ(read_file(dir / "current"), "g8");
  EXPECT_EQ(index(), generation->index);
  EXPECT_EQ(found_ids(*index(), "archive"), std::vector<std::string>{"file:new"});
}

TEST_F(IndexStorageTest, AnOrganisationWithoutADirectoryIsRebuiltIntoTheFirstGeneration) {
  auto generation = begin_generation(*registry_, "fresh");
  ASSERT_TRUE(generation);
  EXPECT_EQ(generation->name, "g1");
}

}  // namespace
}  // namespace ruk::index
