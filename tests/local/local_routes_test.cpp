// The search and channel operations of the Local organisation over its API, as a client sees
// them: the owner's file found through the index of the data directory, the refusals of bad
// queries, and channels, which stay off.
#include <gtest/gtest.h>

#include <thread>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "local/local_test_support.hpp"
#include "ruk/api/http/app_state.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/core/relay/event_relay.hpp"
#include "ruk/core/search/file_documents.hpp"
#include "ruk/core/store/file_store.hpp"
#include "ruk/index/index_registry.hpp"

namespace ruk::local {
namespace {

using testing::options_for;
using testing::TempDir;

class LocalRoutesTest : public ::testing::Test {
 protected:
  LocalRoutesTest() : org_(open_local_organisation(options_for(dir_.path())).value()) {
    // The start rebuilds the index into a fresh generation; files are indexed once it is done.
    const auto root = org_->services()->core.search_index->root();
    for (int i = 0; i < 3000 && relay::read_index_checkpoint(root).value_or(std::nullopt) != 1U; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

  void add_file(const std::string& id, const std::string& name) {
    const auto& owner = org_->owner();
    store::FileRecord file;
    file.organisation_id = owner.organisation_id;
    file.workspace_id = owner.default_space_id;
    file.id = id;
    file.parent_id = "root";
    file.name = name;
    file.content_type = "text/plain";
    file.created_by = owner.user_id;
    store::EntryRow row;
    row.organisation_id = file.organisation_id;
    row.workspace_id = file.workspace_id;
    row.parent_id = "root";
    row.kind = store::EntryKind::kFile;
    row.name_key = name;
    row.id = id;
    row.name = name;
    const auto& stores = org_->services()->core.stores;
    ASSERT_TRUE(stores.file_store->apply_file_change(
        std::vector<store::FileChange>{store::file_change::PutFile{file}, store::file_change::PutEntry{row}}, {}));
    auto index = org_->services()->core.search_index->organisation_index(owner.organisation_id);
    ASSERT_TRUE(index) << index.error().message();
    auto written = search::index_file(stores, **index, owner.organisation_id, owner.default_space_id, id);
    ASSERT_TRUE(written) << written.error().message;
    auto committed = (*index)->commit_index();
    ASSERT_TRUE(committed) << committed.error().message();
  }

  std::pair<std::uint16_t, std::string> get(const std::string& path) {
    api::Request request;
    request.method = "GET";
    request.target = path;
    request.headers.set("Authorization", org_->authorization(now_millis()).value());
    auto response = org_->router().handle(std::move(request));
    auto body = response.body.read_all(1 << 20);
    return {response.status, body ? *body : std::string()};
  }

  std::string search_path(const std::string& query) {
    return "/v1/organisations/" + org_->owner().organisation_id + "/search?" + query;
  }

  TempDir dir_;
  std::shared_ptr<LocalOrganisation> org_;
};

// Guards the whole road: the route, the caller's readers, the index and the judging of hits.
TEST_F(LocalRoutesTest, AnIndexedFileIsFoundWithTyposForgiven) {
  add_file("f1", "budget.txt");
  const auto [status, body] = get(search_path("q=budgte"));
  ASSERT_EQ(status, 200) << body;
  const auto page = boost::json::parse(body).as_object();
  ASSERT_EQ(page.at("items").as_array().size(), 1U);
  const auto& item = page.at("items").as_array()[0].as_object();
  EXPECT_EQ(item.at("kind"), "file");
  EXPECT_EQ(item.at("id"), "f1");
  EXPECT_EQ(item.at("space_id"), item.at("workspace_id"));
  EXPECT_EQ(item.begin()[2].key(), "space_id");  // the user-facing key first
  EXPECT_FALSE(page.contains("next_cursor"));

  const auto space = get("/v1/organisations/" + org_->owner().organisation_id + "/spaces/" +
                         org_->owner().default_space_id + "/search?q=budget&space_id=elsewhere");
  EXPECT_EQ(space.first, 200);
  EXPECT_EQ(boost::json::parse(space.second).at("items").as_array().size(), 1U);
}

// Guards each refusal of a bad request, with its status and code, in the order they are checked.
TEST_F(LocalRoutesTest, BadQueriesAreRefused) {
  add_file("f1", "budget.txt");
  struct Case {
    std::string path;
    std::uint16_t status;
    std::string body_part;
  };
  const std::string other = "/v1/organisations/other/search?q=%20&limit=0";
  const Case cases[] = {
      {search_path("q=-budget"), 200, R"({"items":[]})"},
      {search_path("q=%20"), 422, R"("field":"q","message":"q must have 1-200 characters","reason":"length")"},
      {search_path("q=a&kinds=File"), 422, R"("field":"kinds","message":"kinds lists file, folder, file_content, conversation or message","reason":"unknown")"},
      {search_path("q=a&limit=51"), 422, R"("message":"limit must be 1-50")"},
      {search_path("q=a&cursor=bm90LWpzb24"), 422, R"("message":"invalid cursor")"},
      {search_path("limit=5"), 400, R"("code":"invalid_query")"},
      {search_path("q=a&sort=oldest"), 400, R"("code":"invalid_query")"},
      {search_path("q=a&from=yesterday"), 400, R"("code":"invalid_query")"},
      {search_path("q=a&q=b"), 400, R"("code":"invalid_query")"},
      {other, 404, R"("message":"organisation not found")"},
  };
  for (const auto& c : cases) {
    const auto [status, body] = get(c.path);
    EXPECT_EQ(status, c.status) << c.path << " " << body;
    EXPECT_NE(body.find(c.body_part), std::string::npos) << c.path << " " << body;
  }
}

// Guards channels staying off in the Local organisation: the list answers like a missing channel.
TEST_F(LocalRoutesTest, ChannelsAreNotAvailable) {
  const auto& owner = org_->owner();
  const auto [status, body] =
      get("/v1/organisations/" + owner.organisation_id + "/spaces/" + owner.default_space_id + "/channels");
  EXPECT_EQ(status, 404);
  EXPECT_NE(body.find(R"("message":"channel not found")"), std::string::npos) << body;
}

}  // namespace
}  // namespace ruk::local
