// The Local organisation's sandbox environments through its own router: its six built-ins, all
// off, and the refusal of everything that would add one.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "local_test_support.hpp"
#include "ruk/api/http/router.hpp"
#include "ruk/local/local_organisation.hpp"

namespace ruk::local {
namespace {

using testing::options_for;
using testing::TempDir;

TEST(LocalSandboxEnvironments, BuiltInsAreListedOffAndNothingIsAdded) {
  TempDir dir;
  auto org = open_local_organisation(options_for(dir.path() / "local"));
  ASSERT_TRUE(org) << org.error().text();
  const auto authorization = (*org)->authorization(now());
  ASSERT_TRUE(authorization);
  const std::string path = "/v1/organisations/" + (*org)->owner().organisation_id + "/sandbox/environments";
  auto send = [&](std::string method, std::string target, std::optional<std::string> body = {}) {
    api::Request request;
    request.method = std::move(method);
    request.target = std::move(target);
    request.headers.add("authorization", *authorization);
    if (body) request.headers.add("content-type", "application/json");
    request.body = api::Body(body.value_or(""));
    api::Response response = (*org)->router().handle(std::move(request));
    auto text = response.body.read_all(1 << 20);
    return std::pair{response.status, boost::json::parse(text ? *text : "null")};
  };

  auto [status, listed] = send("GET", path);
  ASSERT_EQ(status, 200) << listed;
  std::vector<std::string> names;
  for (const auto& item : listed.at("items").as_array()) {
    names.emplace_back(item.at("name").as_string());
    EXPECT_EQ(item.at("status").as_string(), "off");
    EXPECT_EQ(item.at("kind").as_string(), "builtin");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"shell", "python", "node", "duckdb", "r", "dev"}));

  EXPECT_EQ(send("GET", path + "/python").first, 200);
  auto [missing_status, missing] = send("GET", path + "/Python");
  EXPECT_EQ(missing_status, 404);
  EXPECT_EQ(missing.at("error").at("code").as_string(), "environment_not_found");
  auto [refused_status, refused] = send("POST", path, R"({"name":"tools","source":{"type":"image","image":"python"}})");
  EXPECT_EQ(refused_status, 422);
  EXPECT_EQ(refused.at("error").at("code").as_string(), "unsupported");
}

}  // namespace
}  // namespace ruk::local
