#include "ruk/core/agent/web_tools.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <boost/json.hpp>

#include "ruk/base/json.hpp"

namespace ruk::agent {
namespace {

namespace bj = boost::json;

bj::value parse(std::string_view text) { return json::parse(text).value(); }

std::string code_of(const ToolOutcome& outcome) {
  return std::string(json::parse(outcome.content).value().at("error").at("code").as_string());
}

TEST(AddressKey, NormalisesTheAddress) {
  struct Case {
    std::string text;
    std::optional<std::string> key;
  };
  const Case cases[] = {
      {"https://example.com/a", "https://example.com/a"},
      {"http://EXAMPLE.com/a/", "https://example.com/a"},
      {"https://example.com/a#part", "https://example.com/a"},
      {"www.example.com/a.", "https://www.example.com/a"},
      {"http://example.com:80/a", "https://example.com/a"},
      {"https://example.com:443", "https://example.com"},
      {"http://example.com:8080/a?q=1", "https://example.com:8080/a?q=1"},
      {"(see https://example.com/a_(b))", std::nullopt},
      {"https://example.com/a_(b))", "https://example.com/a_(b)"},
      {"ftp://example.com", std::nullopt},
      {"https://", std::nullopt},
      {"not an address", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(address_key(c.text), c.key) << c.text;
}

TEST(CollectAddresses, FindsEveryAddressInText) {
  KnownAddresses known;
  collect_addresses(known, "Read www.example.com/x. Then (http://a.example/b), \"https://c.example\" and "
                           "xhttps://glued.example or http://[::1]:8080/v6.");
  EXPECT_TRUE(known.contains("https://www.example.com/x"));
  EXPECT_TRUE(known.contains("https://a.example/b"));
  EXPECT_TRUE(known.contains("https://c.example"));
  EXPECT_TRUE(known.contains("https://[::1]:8080/v6"));
  EXPECT_FALSE(known.contains("https://glued.example"));
  EXPECT_EQ(known.size(), 4U);
}

class FixedSearch final : public WebSearchService {
 public:
  std::vector<WebSearchRequest> requests;
  std::optional<SearchError> error;
  bool eu = false;
  Result<std::vector<WebSearchResult>, SearchError> search(const WebSearchRequest& request, std::stop_token) override {
    requests.push_back(request);
    if (error) return fail(*error);
    return std::vector<WebSearchResult>{{"One", "https://one.example/", "first", std::nullopt},
                                        {"Two", "https://two.example/", "second", "2026-01-01"}};
  }
  bool serves_eu_only_organisations() const override { return eu; }
};

TEST(WebSearch, AsksTheServiceAndListsSources) {
  auto service = std::make_shared<FixedSearch>();
  auto web = std::make_shared<WebAccess>();
  web->search = service;
  WebContext context;
  context.web = web;
  context.web_search = true;
  context.locale = "de";

  for (const auto& [input, count] : std::vector<std::pair<std::string, std::uint32_t>>{
           {R"({"query":"q","count":0})", 1}, {R"({"query":"q","count":25})", 20}, {R"({"query":"q"})", 10}}) {
    (void)run_web_tool(context, "web_search", parse(input));
    EXPECT_EQ(service->requests.back().count, count) << input;
  }
  const auto result = run_web_tool(context, "web_search", parse(R"({"query":"  ruk  ","count":2,"freshness":"week"})"));
  EXPECT_EQ(service->requests.back().query, "ruk");
  EXPECT_EQ(service->requests.back().freshness, Freshness::kWeek);
  EXPECT_EQ(service->requests.back().locale, "de");
  EXPECT_EQ(result.outcome.summary, "Searched the web for \u201cruk\u201d");
  EXPECT_EQ(result.outcome.content,
            R"({"results":[{"snippet":"first","title":"One","url":"https://one.example/"},)"
            R"({"date":"2026-01-01","snippet":"second","title":"Two","url":"https://two.example/"}]})");
  EXPECT_EQ(result.sources.size(), 2U);

  const std::size_t asked = service->requests.size();
  EXPECT_EQ(run_web_tool(context, "web_search", parse(R"({"query":"   "})")).outcome.summary, "query is empty");
  EXPECT_EQ(code_of(run_web_tool(context, "web_search", parse(R"({"query":"q","freshness":"decade"})")).outcome), "invalid_input");
  EXPECT_EQ(service->requests.size(), asked);

  service->error = SearchError{SearchError::Kind::kQueryTooLong, 400, {}};
  auto too_long = run_web_tool(context, "web_search", parse(R"({"query":"q"})"));
  EXPECT_EQ(code_of(too_long.outcome), "invalid_input");
  EXPECT_EQ(too_long.outcome.summary, "the query is longer than the 400 characters the search provider takes");
  service->error = SearchError{SearchError::Kind::kRateLimited, 0, {}};
  EXPECT_EQ(code_of(run_web_tool(context, "web_search", parse(R"({"query":"q"})")).outcome), "search_failed");
}

TEST(WebTools, SwitchedOffToolsAreUnknownOrWithheld) {
  WebContext context;
  context.web = std::make_shared<WebAccess>();
  context.web_search = true;
  EXPECT_EQ(run_web_tool(context, "web_fetch", parse(R"({"url":"https://x"})")).outcome.summary, "Unknown tool web_fetch");
  context.web_search = false;
  context.search_withheld_eu = true;
  EXPECT_EQ(code_of(run_web_tool(context, "web_search", parse(R"({"query":"q"})")).outcome), "eu_only_processing");
}

// A local site to fetch from.
class Site : public ::testing::Test {
 protected:
  void SetUp() override {
    server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><head><title>A &amp; B</title><style>x{}</style></head><body><p>Hello</p>"
                      "<script>evil()</script><p>world</p></body></html>",
                      "text/html; charset=utf-8");
    });
    server.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const int n = std::stoi(req.matches[1]);
      res.status = 302;
      res.set_header("Location", n == 0 ? "/page" : "/hop/" + std::to_string(n - 1));
    });
    server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.status = 301; });
    server.Get("/private", [](const httplib::Request&, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "http://10.0.0.5/inside");
    });
    server.Get("/image", [](const httplib::Request&, httplib::Response& res) { res.set_content("\x89PNG", "image/png"); });
    server.Get("/big", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(6'000'000, 'a'), "text/plain");
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::yield();
    base = "http://127.0.0.1:" + std::to_string(port);
  }
  void TearDown() override {
    server.stop();
    thread.join();
  }
  WebContext context(bool public_only = false) {
    auto web = std::make_shared<WebAccess>();
    web->public_only = public_only;
    WebContext c;
    c.web = web;
    c.web_fetch = true;
    return c;
  }
  WebToolResult fetch(WebContext& c, const std::string& url) {
    collect_addresses(*c.known_addresses, url);
    return run_web_tool(c, "web_fetch", bj::object{{"url", url}});
  }

  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::string base;
};

TEST_F(Site, FetchesAKnownPageAsText) {
  WebContext c = context();
  const auto unknown = run_web_tool(c, "web_fetch", bj::object{{"url", base + "/page"}});
  EXPECT_EQ(code_of(unknown.outcome), "unknown_address");

  collect_addresses(*c.known_addresses, "see " + base + "/page");
  const std::string spelled = "HTTP://127.0.0.1:" + std::to_string(port) + "/page#top";  // the same key
  const auto read = run_web_tool(c, "web_fetch", bj::object{{"url", spelled}});
  ASSERT_FALSE(read.outcome.is_error) << read.outcome.content;
  EXPECT_EQ(read.outcome.content, "URL: HTTP://127.0.0.1:" + std::to_string(port) + "/page\nTitle: A & B\n\nA & B\nHello\nworld");
  EXPECT_EQ(read.outcome.summary, "Read 127.0.0.1");
  ASSERT_EQ(read.sources.size(), 1U);
  EXPECT_EQ(read.sources[0].at("title"), "A & B");
}

TEST_F(Site, FetchFailures) {
  WebContext c = context();
  struct Case {
    std::string path;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {"/hop/4", "", ""},  // five redirects are followed
      {"/hop/5", "too_many_redirects", "the page redirected more than 5 times"},
      {"/moved", "http_error", "the page answered HTTP 301"},
      {"/missing", "http_error", "the page answered HTTP 404"},
      {"/image", "unsupported_content", "Ruk reads web pages and text, not image/png"},
  };
  for (const auto& x : cases) {
    const auto result = fetch(c, base + x.path);
    if (x.code.empty()) {
      EXPECT_FALSE(result.outcome.is_error) << x.path << ": " << result.outcome.content;
      continue;
    }
    EXPECT_EQ(code_of(result.outcome), x.code) << x.path;
    EXPECT_EQ(result.outcome.summary, x.message) << x.path;
    EXPECT_TRUE(result.sources.empty());
  }
}

TEST_F(Site, ReadsAtMostFiveMebibytes) {
  WebContext c = context();
  const auto result = fetch(c, base + "/big");
  ASSERT_FALSE(result.outcome.is_error) << result.outcome.summary;
  EXPECT_NE(result.outcome.content.find("[The page goes on for another 5182880 characters, left out.]"), std::string::npos);
}

// Without public_only a redirect may still not leave a public address for a private one.
TEST_F(Site, ARedirectFromPublicToPrivateIsForbidden) {
  WebContext c = context();
  auto web = std::make_shared<WebAccess>();
  web->non_public = [](const net::IpAddress& ip) { return ip.to_string() != "127.0.0.1"; };
  c.web = web;
  const auto result = fetch(c, base + "/private");
  EXPECT_EQ(code_of(result.outcome), "forbidden_address");
  EXPECT_EQ(result.outcome.summary, "10.0.0.5 isn't a public address on the web");
}

TEST(PublicOnlyFetch, RefusesWhatIsNotPublicHttpsOnTheStandardPort) {
  auto web = std::make_shared<WebAccess>();
  web->public_only = true;
  web->resolver = [](const std::string& host, std::uint16_t port) -> Result<std::vector<net::SocketAddress>, std::string> {
    if (host == "inside.example") return std::vector<net::SocketAddress>{{*net::parse_ip("10.0.0.5"), port}};
    return fail(std::string("no such host"));
  };
  WebContext c;
  c.web = web;
  c.web_fetch = true;
  struct Case {
    std::string url;
    std::string code;
    std::string message;
  };
  const Case cases[] = {
      {"https://example.com:8443/", "invalid_url", "only addresses on the standard port are read"},
      {"https://inside.example/", "forbidden_address", "inside.example isn't a public address on the web"},
      {"http://inside.example/", "forbidden_address", "inside.example isn't a public address on the web"},
      {"https://127.0.0.1/", "forbidden_address", "127.0.0.1 isn't a public address on the web"},
      {"https://[::1]/", "forbidden_address", "[::1] isn't a public address on the web"},
      {"https://[::ffff:192.168.1.1]/", "forbidden_address", "[::ffff:192.168.1.1] isn't a public address on the web"},
      {"https://user:pw@example.com/", "invalid_url", "addresses with a user name or password aren't read"},
      {"https://nowhere.example/", "unreachable", "the page couldn't be reached: no such host"},
  };
  for (const auto& x : cases) {
    collect_addresses(*c.known_addresses, x.url);
    const auto result = run_web_tool(c, "web_fetch", bj::object{{"url", x.url}});
    EXPECT_EQ(code_of(result.outcome), x.code) << x.url;
    EXPECT_EQ(result.outcome.summary, x.message) << x.url;
  }
}

}  // namespace
}  // namespace ruk::agent
