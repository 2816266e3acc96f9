// The user-facing vocabulary: text rewrite, aliases in views, bodies and query strings.
#include <gtest/gtest.h>

#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include "ruk/api/http/json_text.hpp"
#include "ruk/api/http/view_writer.hpp"
#include "ruk/api/http/vocabulary.hpp"

namespace ruk::api {
namespace {

TEST(Vocabulary, RewriteTable) {
  struct Case {
    const char* in;
    std::optional<std::string> out;
  } cases[] = {
      {"workspace_id", "space_id"},         {"Workspaces", "Spaces"},   {"automation_runs", "flow_runs"},
      {"WORKSPACE", std::nullopt},          {"platform_workspace_id", std::nullopt},
      {"Google_Workspace", std::nullopt},   {"Google Workspace", "Google Space"},
      {"name", std::nullopt},               {"", std::nullopt},         {"workflow_run_id", "flow_run_id"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rewrite_to_user_facing(c.in), c.out) << c.in;
    EXPECT_EQ(user_facing_text(c.in).has_value(), c.out.has_value()) << c.in;
    if (c.out) {
      EXPECT_EQ(*user_facing_text(c.in), *c.out);
    }
  }
}

TEST(Vocabulary, ViewsCarryBothNamesInKeyOrderAndLeaveMapKeysAlone) {
  boost::json::object map;
  map["workspace"] = 1;
  auto view = ViewWriter()
                  .field("workspace_id", "s1")
                  .field("name", "n")
                  .field("color", std::optional<std::string>())
                  .field_if_present("workflow_id", std::optional<std::string>())
                  .field("settings", boost::json::value(map))
                  .finish();
  EXPECT_EQ(compact_json(view), R"({"color":null,"name":"n","settings":{"workspace":1},"space_id":"s1","workspace_id":"s1"})");
}

TEST(Vocabulary, BodyAliases) {
  const std::string_view one[] = {"workspace_id"};
  auto body = boost::json::parse(R"({"space_id":"a","workspace_id":"b","workspace":{"space_id":"n"}})").as_object();
  accept_user_facing_field_aliases(body, one);
  EXPECT_EQ(boost::json::serialize(body), R"({"workspace":{"space_id":"n"},"workspace_id":"a"})");

  const std::string_view both[] = {"space_id", "workspace_id"};
  auto untouched = boost::json::parse(R"({"space_id":"a","workspace_id":"b"})").as_object();
  accept_user_facing_field_aliases(untouched, both);
  EXPECT_EQ(boost::json::serialize(untouched), R"({"space_id":"a","workspace_id":"b"})");
}

TEST(Vocabulary, QueryAliases) {
  const std::string_view fields[] = {"workspace_id", "limit"};
  EXPECT_EQ(rewrite_query_aliases("space_id=a&workspace_id=b", fields), "workspace_id=a");
  EXPECT_EQ(rewrite_query_aliases("workspace_id=b", fields), "workspace_id=b");
  EXPECT_EQ(rewrite_query_aliases("space_id=x%20y&limit=5", fields), "workspace_id=x+y&limit=5");
  const std::string_view plain[] = {"code", "state", "error"};
  EXPECT_EQ(rewrite_query_aliases("code=1", plain), std::nullopt);
  const std::string_view excluded[] = {"platform_workspace_id"};
  EXPECT_EQ(rewrite_query_aliases("platform_workspace_id=1", excluded), std::nullopt);
  EXPECT_EQ(uri_with_query("/v1/x?space_id=a", "workspace_id=a"), "/v1/x?workspace_id=a");
  EXPECT_EQ(uri_with_query("", "a=1"), "/?a=1");
}

}  // namespace
}  // namespace ruk::api
