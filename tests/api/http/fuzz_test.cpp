// Random input into the parsers that read untrusted text (cookies, cursors, JSON bodies, query
// strings, accept-encoding, paths): each must answer a value or an ErrorBody, never crash. Run
// under the sanitizers, so out-of-bounds reads show up as failures.
#include <gtest/gtest.h>

#include <random>

#include "router_fixture.hpp"
#include "ruk/api/http/compression.hpp"
#include "ruk/api/http/cookies.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/api/http/paging.hpp"
#include "ruk/api/http/query.hpp"
#include "ruk/api/http/request_principal.hpp"
#include "ruk/api/http/validation.hpp"

namespace ruk::api {
namespace {

// Texts biased towards the characters these parsers care about.
class TextSource {
 public:
  explicit TextSource(unsigned seed) : rng_(seed) {}
  std::string next(std::size_t max_len = 64) {
    static constexpr std::string_view kInteresting = "=;,.:\"'{}[]\\ \t\r\n%+&?/@-_*q0123456789abcXYZ\x80\xC3\xA9\xFF\x00";
    std::uniform_int_distribution<std::size_t> length(0, max_len);
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<std::size_t> interesting(0, kInteresting.size() - 1);
    std::uniform_int_distribution<int> any_byte(0, 255);
    std::string out(length(rng_), '\0');
    for (char& c : out) c = pick(rng_) == 0 ? static_cast<char>(any_byte(rng_)) : kInteresting[interesting(rng_)];
    return out;
  }

 private:
  std::mt19937 rng_;
};

struct AnyBody {
  static constexpr std::string_view kTypeName = "struct AnyBody";
  static constexpr std::array<std::string_view, 2> kFields{"workspace_id", "items"};
  static Result<AnyBody, std::string> from_json(const boost::json::value& v) {
    auto reader = ObjectReader::open(v, kTypeName, kFields);
    if (!reader) return fail(reader.error());
    if (auto s = reader->optional_string("workspace_id"); !s) return fail(s.error());
    if (auto l = reader->optional_string_list("items"); !l) return fail(l.error());
    return AnyBody{};
  }
};

TEST(Fuzz, ParsersNeverCrashAndAnswerWithTheirErrors) {
  TextSource source(20261217);
  static constexpr std::array<std::string_view, 2> kQueryFields{"workspace_id", "limit"};
  for (int i = 0; i < 3000; ++i) {
    const std::string text = source.next();
    Headers headers{{"cookie", text}, {"accept-encoding", text}, {"authorization", "Bearer " + text},
                    {"ruk-organisation", text}, {"if-match", text}, {"last-event-id", text}};
    (void)request_cookie(headers, "ruk_login");
    (void)session_cookie_token(headers, i % 2 == 0);
    (void)negotiate_encoding(headers);
    (void)bearer_token_from_headers(headers);
    (void)if_match_satisfied(if_match_header(headers), 3);
    (void)last_event_id_from_headers(headers);
    (void)validate_email(text);
    if (auto cursor = decode_page_cursor(text); !cursor) {
      EXPECT_EQ(cursor.error().message, "invalid cursor");
    }

    auto request = testing::make_request("POST", "/v1/x?" + text, {{"content-type", "application/json"}}, text);
    auto query = QueryReader::from_request(request, kQueryFields);
    if (auto limit = query.optional_u32("limit"); !limit) {
      EXPECT_EQ(limit.error().code, "invalid_query");
    }
    if (auto body = json_body<AnyBody>(request); !body) {
      EXPECT_EQ(body.error().code, "invalid_body");
    }
  }
}

TEST(Fuzz, RandomPathsThroughTheRouter) {
  TextSource source(7);
  RouteRegistry registry;
  registry.add(testing::route("GET", "/v1/organisations/{organisation_id}/spaces", testing::echo_path_handler()));
  Router router(testing::test_state(), std::move(registry), {"https://app.example", {}, {}}, {});
  for (int i = 0; i < 2000; ++i) {
    std::string path = "/v1/" + source.next(40);
    for (const char* method : {"GET", "POST"}) {
      auto response = router.handle(testing::make_request(method, path, {{"authorization", "Bearer t"}}));
      EXPECT_TRUE(response.headers.contains("x-request-id"));
      if (response.status >= 400) {
        EXPECT_EQ(response.headers.get("content-type"), "application/json") << path;
      }
    }
  }
}

}  // namespace
}  // namespace ruk::api
