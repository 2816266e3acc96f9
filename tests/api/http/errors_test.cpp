// ApiError constructors and both renderings, and the extra headers of content errors.
#include <gtest/gtest.h>

#include <boost/json/object.hpp>

#include "router_fixture.hpp"
#include "ruk/api/http/api_error.hpp"

namespace ruk::api {
namespace {

TEST(ApiError, DirectRenderingKeepsDeclarationOrderAndDropsAbsentMembers) {
  struct Case {
    ApiError error;
    const char* body;
  } cases[] = {
      {not_found_error("space"), R"({"error":{"code":"not_found","message":"space not found"}})"},
      {validation_error("name", "required", "name must not be empty"),
       R"({"error":{"code":"validation_failed","message":"name must not be empty","field":"name","reason":"required"}})"},
      {out_of_range_error("limit", 1, 100),
       R"({"error":{"code":"validation_failed","message":"limit must be between 1 and 100","field":"limit","reason":"out_of_range","details":{"max":100,"min":1}}})"},
      {out_of_range_error("offset", -5, 5),
       R"({"error":{"code":"validation_failed","message":"offset must be between -5 and 5","field":"offset","reason":"out_of_range","details":{"max":5,"min":-5}}})"},
      {too_many_entries_error("user_ids", 50),
       R"({"error":{"code":"validation_failed","message":"user_ids must have at most 50 entries","field":"user_ids","reason":"too_many","details":{"max":50}}})"},
      {precondition_failed_error(boost::json::object{{"revision", 3}}),
       R"({"error":{"code":"precondition_failed","message":"it was changed since you loaded it","details":{"current":{"revision":3}}}})"},
      {internal_error("disk on fire"), R"({"error":{"code":"internal","message":"an internal error occurred"}})"},
  };
  for (auto& c : cases) {
    auto response = error_body_response(c.error);
    EXPECT_EQ(response.status, c.error.status);
    EXPECT_EQ(response.headers.get("content-type"), "application/json");
    EXPECT_EQ(testing::body_text(response), c.body);
    EXPECT_FALSE(response.headers.contains("retry-after"));
  }
}

TEST(ApiError, RetryAfterFollowsTheUnavailableCode) {
  auto odd = new_api_error(400, "unavailable", "x");
  EXPECT_EQ(error_body_response(odd).headers.get("retry-after"), "2");
  EXPECT_FALSE(error_body_response(new_api_error(503, "assistant_unavailable", "x")).headers.contains("retry-after"));
  auto declared = declared_error_response(odd, {400});
  EXPECT_EQ(declared.status, 503);
  EXPECT_EQ(declared.headers.get("retry-after"), "2");
  EXPECT_FALSE(declared_error_response(new_api_error(503, "assistant_unavailable", "x"), {503})
                   .headers.contains("retry-after"));
}

// An undeclared status is answered 500 with the error's own body; the request readers' refusals
// keep their status whatever the operation declares.
TEST(ApiError, DeclaredStatusesChooseTheAnswer) {
  struct Case {
    ApiError error;
    std::vector<std::uint16_t> declared;
    std::uint16_t status;
  } cases[] = {
      {new_api_error(404, "not_found", "organisation not found"), {401, 403, 422}, 500},
      {new_api_error(404, "not_found", "organisation not found"), {401, 404}, 404},
      {new_api_error(503, "identity_unavailable", "x"), {401}, 500},
      {new_api_error(503, "identity_unavailable", "x"), {503}, 503},
      {new_api_error(400, "invalid_query", "x"), {401, 422}, 400},
      {new_api_error(415, "invalid_body", "x"), {}, 415},
      {new_api_error(401, "unauthenticated", "a valid session is required"), {}, 401},
      {new_api_error(403, "insufficient_scope", "x"), {404}, 403},
      {new_api_error(403, "forbidden", "x"), {404}, 500},
  };
  for (const auto& c : cases) {
    auto response = declared_error_response(c.error, c.declared);
    EXPECT_EQ(response.status, c.status) << c.error.code;
    EXPECT_EQ(testing::body_json(response).at("error").at("code").as_string(), c.error.code);
    EXPECT_FALSE(response.headers.contains("retry-after"));
  }
}

TEST(ApiError, DeclaredRenderingWritesDetailMembersInKeyOrder) {
  auto response = declared_error_response(out_of_range_error("limit", 1, 100), {422});
  EXPECT_EQ(testing::body_text(response),
            R"({"error":{"code":"validation_failed","details":{"max":100,"min":1},"field":"limit","message":"limit must be between 1 and 100","reason":"out_of_range"}})");
}

TEST(ApiError, ExtraHeaders) {
  auto range = new_api_error(416, "range_not_satisfiable", "the file has 1000 bytes");
  range.details = boost::json::object{{"size_bytes", 1000}};
  EXPECT_EQ(error_extra_headers(range), (std::vector<std::pair<std::string, std::string>>{{"content-range", "bytes */1000"}}));
  for (auto bad : {boost::json::value("1000"), boost::json::value(-1), boost::json::value(10.5)}) {
    auto e = range;
    e.details = boost::json::object{{"size_bytes", bad}};
    EXPECT_TRUE(error_extra_headers(e).empty());
  }
  EXPECT_EQ(error_extra_headers(new_api_error(409, "file_scanning", "x")),
            (std::vector<std::pair<std::string, std::string>>{{"retry-after", "5"}}));
  EXPECT_TRUE(error_extra_headers(new_api_error(409, "conflict", "x")).empty());
}

}  // namespace
}  // namespace ruk::api
