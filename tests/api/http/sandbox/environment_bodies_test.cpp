// The sandbox-environment bodies: each shape fault answers its exact text with its path, and the
// accepted shapes (aliases, three-state keys, the positional form) read as documented.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "ruk/api/http/sandbox/environment_bodies.hpp"
#include "ruk/api/http/vocabulary.hpp"

namespace ruk::api::sandbox {
namespace {

constexpr std::string_view kImage = R"("source":{"type":"image","image":"python:3.12"})";

std::string create_fault(std::string_view text) {
  auto body = read_create_environment(boost::json::parse(text));
  return body ? "ok" : body.error();
}

std::string update_fault(std::string_view text) {
  auto body = read_update_environment(boost::json::parse(text));
  return body ? "ok" : body.error();
}

TEST(EnvironmentBodies, CreateFaultsNameTheirPath) {
  const std::pair<std::string, std::string> cases[] = {
      {"{}", "missing field `name`"},
      {R"({"name":"x"})", "missing field `source`"},
      {"null", "invalid type: unit value, expected struct CreateSandboxEnvironment"},
      {R"("x")", "invalid type: string \"x\", expected struct CreateSandboxEnvironment"},
      {R"({"name":"x","description":null,)" + std::string(kImage) + "}",
       "description: invalid type: unit value, expected a string"},
      {R"({"name":"x","build_hosts":null,)" + std::string(kImage) + "}",
       "build_hosts: invalid type: unit value, expected a sequence"},
      {R"({"name":3,)" + std::string(kImage) + "}", "name: invalid type: integer `3`, expected a string"},
      {R"({"name":"x","extra":1,)" + std::string(kImage) + "}",
       "unknown field `extra`, expected one of `name`, `description`, `source`, `runs`, `workspace_ids`, "
       "`build_hosts`"},
      {R"({"name":"x","source":{"image":"p"}})", "source: missing field `type`"},
      {R"({"name":"x","source":{"type":"zip"}})", "source: unknown variant `zip`, expected `image` or `dockerfile`"},
      {R"({"name":"x","source":{"type":"image"}})", "source: missing field `image`"},
      {R"({"name":"x","source":"python"})",
       "source: invalid type: string \"python\", expected internally tagged enum EnvironmentSourceInput"},
      {R"({"name":"x","source":{"type":"dockerfile","space_id":"w","workspace_id":"w","folder_id":"f"}})",
       "source: duplicate field `workspace_id`"},
      {R"({"name":"x","source":{"type":"image","image":"p","credential":{"username":"u"}}})",
       "source: missing field `password`"},
      {R"({"name":"x",)" + std::string(kImage) + R"(,"runs":[{"match":"*.py","command":"python"}]})",
       "runs[0].command: invalid type: string \"python\", expected a sequence"},
      {R"({"name":"x",)" + std::string(kImage) +
           R"(,"runs":[{"match":"*.py","command":["p"]},{"match":"*","command":["sh"],"timeout":5}]})",
       "runs[1]: unknown field `timeout`, expected `match` or `command`"},
      {R"(["x"])", "invalid length 1, expected struct CreateSandboxEnvironment with 6 elements"},
      {R"(["x","",{"type":"image","image":"p"},null,null,[],7])",
       "invalid length 7, expected fewer elements in array"},
  };
  for (const auto& [body, fault] : cases) EXPECT_EQ(create_fault(body), fault) << body;
}

TEST(EnvironmentBodies, CreateShapesThatAreAccepted) {
  auto dockerfile = read_create_environment(boost::json::parse(
      R"({"name":"x","source":{"type":"dockerfile","space_id":"w","folder_id":"f","other":1},"runs":null,"workspace_ids":null})"));
  ASSERT_TRUE(dockerfile) << dockerfile.error();
  const auto& source = std::get<DockerfileSourceInput>(dockerfile->source);
  EXPECT_EQ(source.workspace_id, "w");
  EXPECT_FALSE(source.dockerfile);
  EXPECT_TRUE(source.build_args.empty());
  EXPECT_FALSE(dockerfile->runs);
  EXPECT_FALSE(dockerfile->workspace_ids);
  EXPECT_EQ(dockerfile->description, "");

  // The user-facing name of the space list wins over the internal one when both are sent.
  auto aliased = boost::json::parse(std::string(R"({"name":"x",)") + std::string(kImage) +
                                    R"(,"workspace_ids":["a"],"space_ids":["b"]})");
  accept_user_facing_field_aliases(aliased.as_object(), create_environment_fields());
  auto body = read_create_environment(aliased);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(body->workspace_ids, (std::vector<std::string>{"b"}));

  auto positional = read_create_environment(boost::json::parse(R"(["x","d",["image","p",["u","pw"]]])"));
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(std::get<ImageSourceInput>(positional->source).credential, (PullCredentialInput{"u", "pw"}));
}

TEST(EnvironmentBodies, UpdateKeepsThreeStates) {
  const std::pair<std::string, std::string> cases[] = {
      {R"({"source":{}})",
       "unknown field `source`, expected one of `name`, `description`, `runs`, `workspace_ids`, `build_hosts`, "
       "`pinned_version`, `credential`"},
      {R"({"pinned_version":-1})", "pinned_version: invalid value: integer `-1`, expected u32"},
      {R"({"pinned_version":4294967296})", "pinned_version: invalid value: integer `4294967296`, expected u32"},
      {R"({"pinned_version":1.5})", "pinned_version: invalid type: floating point `1.5`, expected u32"},
      {R"({"credential":{"username":"u"}})", "credential: missing field `password`"},
      {R"({"credential":{"username":"u","password":2}})",
       "credential.password: invalid type: integer `2`, expected a string"},
  };
  for (const auto& [body, fault] : cases) EXPECT_EQ(update_fault(body), fault) << body;

  auto empty = read_update_environment(boost::json::parse("{}"));
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->runs);
  EXPECT_FALSE(empty->pinned_version);

  auto cleared = read_update_environment(boost::json::parse(
      R"({"name":null,"description":null,"build_hosts":null,"runs":null,"workspace_ids":null,"pinned_version":null,"credential":null})"));
  ASSERT_TRUE(cleared) << cleared.error();
  EXPECT_FALSE(cleared->name);
  EXPECT_FALSE(cleared->build_hosts);
  EXPECT_TRUE(cleared->runs && !*cleared->runs);
  EXPECT_TRUE(cleared->workspace_ids && !*cleared->workspace_ids);
  EXPECT_TRUE(cleared->pinned_version && !*cleared->pinned_version);
  EXPECT_TRUE(cleared->credential && !*cleared->credential);

  auto pinned = read_update_environment(boost::json::parse(R"({"pinned_version":0,"build_hosts":[]})"));
  ASSERT_TRUE(pinned);
  EXPECT_EQ(pinned->pinned_version, std::optional<std::optional<std::uint32_t>>(0u));
  EXPECT_EQ(pinned->build_hosts, std::vector<std::string>{});

  auto partial = read_update_environment(boost::json::parse(R"(["y"])"));
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->name, "y");
}

}  // namespace
}  // namespace ruk::api::sandbox
