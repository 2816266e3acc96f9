// The two ends of a search: the query as a search service reads it, its answer read back by the
// rules, the remote client against a loopback fake service, and the index of this process.
#include <httplib.h>

#include <mutex>
#include <thread>

#include "core/search/search_fixture.hpp"
#include "ruk/core/search/file_documents.hpp"
#include "ruk/core/search/search_indexer.hpp"

namespace ruk::search {
namespace {

using testing::kOrg;
using testing::kSpace;

TEST(SearchQueryJson, WritesEveryKeyInOrderWithAbsentValuesAsNull) {
  index::SearchQuery query;
  query.text = "budget";
  query.readers = {{index::ReaderKind::kWorkspace, "s1"}, {index::ReaderKind::kServiceIdentity, "si"}};
  query.limit = 40;
  EXPECT_EQ(search_query_json(query),
            R"({"text":"budget","readers":[{"kind":"workspace","id":"s1"},{"kind":"service_identity","id":"si"}],)"
            R"("kinds":[],"workspace_id":null,"author":null,"from":null,"to":null,"sort":"relevance",)"
            R"("near_workspace":null,"lang":"en","offset":0,"limit":40})");
  query.kinds = {index::DocKind::kFileContent};
  query.from = -5;
  query.sort = index::SearchSort::kRecent;
  query.lang = index::Lang::kHu;
  EXPECT_EQ(search_query_json(query),
            R"({"text":"budget","readers":[{"kind":"workspace","id":"s1"},{"kind":"service_identity","id":"si"}],)"
            R"("kinds":["file_content"],"workspace_id":null,"author":null,"from":-5,"to":null,"sort":"recent",)"
            R"("near_workspace":null,"lang":"hu","offset":0,"limit":40})");
}

constexpr std::string_view kHit =
    R"({"id":"file:f","kind":"file","workspace_id":"s","path":"Team","title":"a.txt","updated_at":5,"revision":2,"score":1.5)";

TEST(ResultsJson, ReadsAnswersByTheRulesOrRefusesThemWhole) {
  struct Case {
    std::string body;
    bool readable;
  };
  const Case cases[] = {
      {R"({"hits":[],"more":false})", true},
      {R"({"hits":[)" + std::string(kHit) + R"(}],"more":true,"extra":{"x":1}})", true},
      {R"({"hits":[)" + std::string(kHit) + R"(,"snippet":null,"author":null,"edited_at":null,"other":[]}],"more":false})", true},
      {R"({"hits":[{"id":"file:f","kind":"file","workspace_id":"s","path":"","title":"","updated_at":5,"revision":2}],"more":false})", false},
      {R"({"hits":[)" + std::string(kHit) + R"(,"kind":"file"}],"more":false})", false},  // a key twice
      {R"({"hits":[{"id":"x","kind":"page","workspace_id":"s","path":"","title":"","updated_at":5,"revision":2,"score":1}],"more":false})", false},
      {R"({"hits":[{"id":"x","kind":"file","workspace_id":"s","path":"","title":"","updated_at":5,"revision":-2,"score":1}],"more":false})", false},
      {R"({"hits":[{"id":"x","kind":"file","workspace_id":"s","path":"","title":"","updated_at":9223372036854775808,"revision":2,"score":1}],"more":false})", false},
      {R"({"hits":[)" + std::string(kHit) + R"(,"snippet":{"text":"a","highlights":[{"start":0}]}}],"more":false})", false},
      {R"({"hits":[]})", false},
      {"not json", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_results_json(c.body).has_value(), c.readable) << c.body;

  const auto read = parse_results_json(
      R"({"hits":[)" + std::string(kHit) +
      R"(,"snippet":{"text":"a b","highlights":[{"start":2,"end":3}]},"edited_at":-1,"message_id":"m"}],"more":true})");
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->more);
  const auto& hit = read->hits.at(0);
  EXPECT_EQ(hit.score, 1.5F);
  EXPECT_EQ(hit.edited_at, -1);
  EXPECT_EQ(hit.message_id, "m");
  EXPECT_EQ(hit.snippet, (index::Snippet{"a b", {{2, 3}}}));
}

// A loopback search service that records the requests it gets and answers as told.
class FakeSearchService {
 public:
  FakeSearchService() {
    server_.Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      paths_.push_back(request.target);  // as sent, not decoded
      bodies_.push_back(request.body);
      authorization_ = request.get_header_value("Authorization");
      content_type_ = request.get_header_value("Content-Type");
      response.status = status_;
      response.set_content(answer_, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~FakeSearchService() {
    server_.stop();
    thread_.join();
  }
  [[nodiscard]] std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  void answer(int status, std::string body) {
    std::lock_guard lock(mutex_);
    status_ = status;
    answer_ = std::move(body);
  }
  std::vector<std::string> paths() {
    std::lock_guard lock(mutex_);
    return paths_;
  }
  std::string authorization() {
    std::lock_guard lock(mutex_);
    return authorization_;
  }
  std::string content_type() {
    std::lock_guard lock(mutex_);
    return content_type_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  int status_ = 200;
  std::string answer_ = R"({"hits":[],"more":false})";
  std::vector<std::string> paths_;
  std::vector<std::string> bodies_;
  std::string authorization_;
  std::string content_type_;
};

index::SearchQuery some_query() {
  index::SearchQuery query;
  query.text = "plan";
  query.readers = {{index::ReaderKind::kUser, "u"}};
  query.limit = 10;
  return query;
}

TEST(RemoteSearchIndex, PostsTheQueryToTheOrganisationsPath) {
  FakeSearchService service;
  const RemoteSearchIndex plain(service.base_url() + "///", std::nullopt);
  ASSERT_TRUE(plain.search("org 1/x", some_query()));
  EXPECT_EQ(service.paths(), std::vector<std::string>{"/internal/organisations/org%201%2Fx/query"});
  EXPECT_EQ(service.authorization(), "");
  EXPECT_EQ(service.content_type(), "application/json");

  const RemoteSearchIndex with_credential(service.base_url(), "token-1");
  ASSERT_TRUE(with_credential.search("o", some_query()));
  EXPECT_EQ(service.paths().back(), "/internal/organisations/o/query");
  EXPECT_EQ(service.authorization(), "Bearer token-1");
}

TEST(RemoteSearchIndex, AnswersThatAreNoResultsFail) {
  FakeSearchService service;
  const RemoteSearchIndex remote(service.base_url(), std::nullopt);
  for (const int status : {404, 500}) {
    service.answer(status, R"({"hits":[],"more":false})");
    EXPECT_FALSE(remote.search("o", some_query())) << status;
  }
  service.answer(200, R"({"hits":[{"id":"x"}],"more":false})");
  EXPECT_FALSE(remote.search("o", some_query()));
  const RemoteSearchIndex nowhere("http://127.0.0.1:1", std::nullopt);
  EXPECT_FALSE(nowhere.search("o", some_query()));
}

class LocalSearchIndexTest : public testing::SearchFixture {};

TEST_F(LocalSearchIndexTest, SearchesTheOrganisationsIndexOrFails) {
  add_file(FileSpec("f1", "plan.txt"));
  ASSERT_TRUE(index_file(stores_, *org_index(), std::string(kOrg), std::string(kSpace), "f1"));
  ASSERT_TRUE(org_index()->commit_index());
  const LocalSearchIndex local(registry_);
  auto query = some_query();
  query.readers = {{index::ReaderKind::kWorkspace, std::string(kSpace)}};
  EXPECT_EQ(local.search(std::string(kOrg), query).value().hits.size(), 1u);
  EXPECT_EQ(local.search("no/such", query).error(), "not a valid id: no/such");
}

}  // namespace
}  // namespace ruk::search
