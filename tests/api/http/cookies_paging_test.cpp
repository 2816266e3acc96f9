// Cookies (writing, reading, choosing the session) and page cursors, with tables of malformed
// input that must read as absent or be refused cleanly.
#include <gtest/gtest.h>

#include "ruk/api/http/cookies.hpp"
#include "ruk/api/http/outside_sign_in.hpp"
#include "ruk/api/http/paging.hpp"
#include "router_fixture.hpp"
#include "ruk/api/http/json_body.hpp"
#include "ruk/base/tokens.hpp"

namespace ruk::api {
namespace {

TEST(Cookies, SetCookieFormat) {
  EXPECT_EQ(set_cookie_header(true, cookie_name(true, kLoginFlowCookie), "abc", kLoginFlowMaxAge),
            "__Host-ruk_login=abc; HttpOnly; SameSite=Lax; Secure; Path=/; Max-Age=900");
  EXPECT_EQ(set_cookie_header(false, cookie_name(false, kLoginFlowCookie), "abc", kLoginFlowMaxAge),
            "ruk_login=abc; HttpOnly; SameSite=Lax; Path=/; Max-Age=900");
  EXPECT_EQ(clear_cookie_value(false, cookie_name(false, kOrganisationListCookie)),
            "ruk_org=; HttpOnly; SameSite=Lax; Path=/; Max-Age=0");
  EXPECT_EQ(share_cookie_name("tok"), "ruk_share_" + sha256_hex(std::string_view("tok")).substr(0, 16));
}

TEST(Cookies, ReadingToleratesGarbage) {
  struct Case {
    std::vector<const char*> headers;
    std::optional<std::string> login;
  } cases[] = {
      {{"ruk_login=a", "ruk_login=b"}, "a"},
      {{"x=1; ruk_login=a%20b"}, "a%20b"},
      {{"ruk_login=caf\xC3\xA9", "ruk_login=clean"}, "clean"},
      {{"ruk_login="}, std::nullopt},
      {{";;; =x; garbage; ruk_login=ok"}, "ok"},
      {{"RUK_LOGIN=a"}, std::nullopt},
      {{"  ruk_login = spaced  ;"}, "spaced"},
      {{"ruk_login=a\x01"}, std::nullopt},
      {{""}, std::nullopt},
      {{"=", ";", "=="}, std::nullopt},
  };
  for (const auto& c : cases) {
    Headers h;
    for (const char* v : c.headers) h.add("cookie", v);
    EXPECT_EQ(request_cookie(h, "ruk_login"), c.login) << c.headers[0];
  }
}

TEST(Cookies, ChoosingTheSessionCookie) {
  struct Case {
    const char* cookie;
    std::optional<const char*> org_header;
    std::optional<ChosenSessionCookie> chosen;
  } cases[] = {
      {"ruk_session_o2=t2; ruk_org=o1.o2; ruk_session_o1=t1", "o2", ChosenSessionCookie{"t2", "o2"}},
      {"ruk_session_o2=t2; ruk_org=o1.o2; ruk_session_o1=t1", "o9", ChosenSessionCookie{"t1", "o1"}},
      {"ruk_session=p; ruk_org=o3", "o9", ChosenSessionCookie{"p", std::nullopt}},
      {"ruk_session_o5=t5", std::nullopt, ChosenSessionCookie{"t5", "o5"}},
      {"ruk_session_o5=t5; ruk_session_o6=t6", std::nullopt, std::nullopt},
      {"ruk_session_=x", std::nullopt, std::nullopt},
      {"ruk_session_o1=first; ruk_session_o1=second", std::nullopt, ChosenSessionCookie{"first", "o1"}},
      {"ruk_session=a; ruk_session=b", std::nullopt, ChosenSessionCookie{"b", std::nullopt}},
      {"ruk_org=..o1..; ruk_session_o1=t1; ruk_session_o2=t2", std::nullopt, ChosenSessionCookie{"t1", "o1"}},
  };
  for (const auto& c : cases) {
    Headers h{{"cookie", c.cookie}};
    if (c.org_header) h.add("ruk-organisation", *c.org_header);
    EXPECT_EQ(session_cookie_token(h, false), c.chosen) << c.cookie;
  }
  Headers secure{{"cookie", "ruk_session=plain; __Host-ruk_session=tls"}};
  EXPECT_EQ(session_cookie_token(secure, true)->token, "tls");
}

// Guards the reader's bound: however many session cookies arrive, the listed organisations come
// first in list order, then the others in read order, and no more than the device limit.
TEST(Cookies, SessionCookiesAreOrderedAndBoundedByTheDeviceLimit) {
  std::string cookie;
  for (int i = 0; i < 4000; ++i) cookie += "ruk_session_o" + std::to_string(i) + "=t" + std::to_string(i) + "; ";
  cookie += "ruk_org=o3999.x.o7.o3999";
  const SessionCookies read = read_session_cookies(Headers{{"cookie", cookie}}, false);
  ASSERT_EQ(read.per_organisation.size(), kDeviceOrganisationLimit);
  EXPECT_EQ(read.per_organisation[0], (std::pair<std::string, std::string>{"o3999", "t3999"}));
  EXPECT_EQ(read.per_organisation[1].first, "o7");
  EXPECT_EQ(read.per_organisation[2].first, "o0");
  EXPECT_EQ(read.per_organisation.back().first, "o8");
  EXPECT_EQ(read.organisation_list, (std::vector<std::string>{"o3999", "x", "o7", "o3999"}));
}

TEST(Cookies, OutsideSignInShapes) {
  auto start = authorize_url_response("https://idp.example/authorize?x=1", true, kAppSignInCookie, "flow-1");
  EXPECT_EQ(testing::body_text(start), R"({"authorize_url":"https://idp.example/authorize?x=1"})");
  EXPECT_EQ(start.headers.get("cache-control"), "no-store");
  EXPECT_EQ(start.headers.get("set-cookie"), "__Host-ruk_app_sign_in=flow-1; HttpOnly; SameSite=Lax; Secure; Path=/; Max-Age=600");

  auto body_request = testing::make_request("POST", "/v1/x", {{"content-type", "application/json"}}, R"({"return_to":"/s","other":1})");
  EXPECT_EQ(json_body<ReturnToBody>(body_request)->return_to, "/s");
  auto twice = testing::make_request("POST", "/v1/x", {{"content-type", "application/json"}}, R"({"return_to":"a","return_to":"b"})");
  EXPECT_EQ(json_body<ReturnToBody>(twice).error().status, 422);

  auto callback = testing::make_request("GET", "/v1/apps/google/callback?code=c&state=s");
  auto query = read_oauth_callback_query(callback);
  EXPECT_EQ(query->code, "c");
  EXPECT_FALSE(query->error);
  auto doubled = testing::make_request("GET", "/v1/apps/google/callback?state=a&state=b");
  EXPECT_EQ(read_oauth_callback_query(doubled).error().code, "invalid_query");
}

TEST(Paging, ParamsAndCursorRoundTrip) {
  EXPECT_EQ(parse_page_params(std::nullopt, std::nullopt)->limit, 25u);
  EXPECT_EQ(parse_page_params(std::nullopt, 100)->limit, 100u);
  for (std::uint32_t bad : {0u, 101u}) {
    auto p = parse_page_params(std::nullopt, bad);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error().message, "limit must be between 1 and 100");
    EXPECT_FALSE(p.error().field);
  }
  EXPECT_EQ(parse_page_params(std::string("!!"), 150).error().message, "limit must be between 1 and 100");
  EXPECT_FALSE(parse_page_params(std::string(""), std::nullopt)->cursor);
  EXPECT_EQ(encode_page_cursor("abc"), "eyJrIjoiYWJjIn0");
  EXPECT_EQ(*decode_page_cursor("eyJrIjoiYWJjIn0"), "abc");
  for (std::string key : {"", "a\"b\\c", "Zoë ünïcode", "line\nbreak", "01890a5d-ac96-774b-bcce-b302099a8057"}) {
    EXPECT_EQ(*decode_page_cursor(encode_page_cursor(key)), key);
  }
}

TEST(Paging, MalformedCursorsAreInvalid) {
  auto b64 = [](std::string_view json) { return base64url_encode(json); };
  std::string cases[] = {
      "eyJrIjoiYWJjIn0=",       // padding
      "eyJrIjoiYWJjIn0+",       // outside the alphabet
      "eyJrIjoiYWJjIn1",        // non-zero trailing bits
      "!!!!",
      b64(R"({"k":1})"),
      b64(R"({"x":"a"})"),
      b64(R"({"k":"a","k":"b"})"),
      b64(R"({"k":"a"} x)"),
      b64(R"(["a","b"])"),
      b64("not json"),
      b64("\xFF"),
      b64(R"("k")"),
  };
  for (const auto& c : cases) {
    auto key = decode_page_cursor(c);
    ASSERT_FALSE(key) << c;
    EXPECT_EQ(key.error().status, 422);
    EXPECT_EQ(key.error().message, "invalid cursor");
  }
  EXPECT_EQ(*decode_page_cursor(b64(R"( {"k":"a","other":1} )")), "a");
  EXPECT_EQ(*decode_page_cursor(b64(R"(["a"])")), "a");
}

TEST(Paging, PageLeavesOutNextCursorOnTheLastPage) {
  auto last = page_json({}, std::nullopt);
  EXPECT_FALSE(last.contains("next_cursor"));
  EXPECT_TRUE(last.at("items").as_array().empty());
  EXPECT_EQ(page_json({1}, std::string("abc")).at("next_cursor"), "eyJrIjoiYWJjIn0");
}

}  // namespace
}  // namespace ruk::api
