#include "ruk/core/agent/record_tool_values.hpp"

#include <gtest/gtest.h>

#include "ruk/base/json.hpp"

namespace ruk::agent {
namespace {

namespace bj = boost::json;

std::string repeat(std::string_view unit, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += unit;
  return out;
}

// The first failing rule decides, and characters (not bytes) count, after trimming.
TEST(CommentBody, ChecksAndTrims) {
  struct Case {
    std::string text;
    std::string answer;  // the stored body, or the refusal's reason
  } const cases[] = {
      {" \t\r\n ", "required"},
      {"  \n word \n", "word"},
      {" " + repeat("\xC3\xA9", 8000) + " ", repeat("\xC3\xA9", 8000)},
      {repeat("a", 8001), "too_long"},
      {repeat("a", 8001) + "\x1B", "too_long"},
      {"a\tb\nc\rd", "a\tb\nc\rd"},
      {"a\x1B" "b", "control_characters"},
      {"a\x7F" "b", "control_characters"},
      {"a\xC2\x85" "b", "control_characters"},
  };
  for (const auto& c : cases) {
    const auto body = validate_comment_body(c.text);
    EXPECT_EQ(body ? *body : body.error().reason, c.answer) << c.text.substr(0, 20);
    if (!body) {
      EXPECT_EQ(body.error().field, "body");
    }
  }
  const auto too_long = validate_comment_body(repeat("a", 8001));
  EXPECT_EQ(too_long.error().message, "body must be at most 8000 characters");
  EXPECT_EQ(too_long.error().max, 8000);
  const ToolOutcome refused = record_error_result(validate_comment_body("").error());
  EXPECT_EQ(refused.content, R"({"error":{"code":"required","message":"body: body must not be empty"}})");
}

TEST(RecordValues, ShortensOnlyLongStrings) {
  const bj::value long_text(repeat("\xC3\xA9", 201));
  EXPECT_EQ(shorten_value(long_text), bj::value(repeat("\xC3\xA9", 200) + "\xE2\x80\xA6"));
  const bj::value exact(repeat("x", 200));
  EXPECT_EQ(shorten_value(exact), exact);
  const bj::value list = bj::array(300, bj::value("x"));
  EXPECT_EQ(shorten_value(list), list);
}

TEST(RecordValues, CommentsOriginAndChangeResult) {
  store::StoredComment plain{"c1", "o", "w", "k", "r1", "hi", {store::ActorType::kAgent, "a1"}, {}, {}, {},
                             Instant{}, false};
  store::StoredComment waiting = plain;
  waiting.id = "c2";
  waiting.pending = true;
  waiting.waiting = "connection";
  EXPECT_EQ(json::write(record_comments_json({plain, waiting})),
            R"([{"author":{"id":"a1","type":"agent"},"body":"hi","created_at":"1970-01-01T00:00:00Z","id":"c1",)"
            R"("record_id":"r1"},{"author":{"id":"a1","type":"agent"},"body":"hi","created_at":"1970-01-01T00:00:00Z",)"
            R"("id":"c2","pending":true,"record_id":"r1","waiting":"connection"}])");
  EXPECT_EQ(json::write(record_origin_json({"run", "ask", 2})), R"({"ask_id":"ask","index":2,"kind":"ask","run_id":"run"})");
  EXPECT_EQ(json::write(github_comment_job_payload("o", "w", "k", "r", "c")),
            R"({"collection_id":"k","comment_id":"c","organisation_id":"o","record_id":"r","workspace_id":"w"})");
  const ToolOutcome changed = record_change_result(bj::object{{"id", "r1"}}, "Updated r1");
  EXPECT_FALSE(changed.is_error);
  EXPECT_EQ(changed.invalidates, std::vector<InvalidatedResource>{InvalidatedResource::kRecords});
}

}  // namespace
}  // namespace ruk::agent
