// The arguments of `ruk request` and the choice of the data directory.
#include <gtest/gtest.h>

#include "ruk/shell/cli/request_arguments.hpp"
#include "ruk/shell/data_directory.hpp"

namespace ruk::shell::cli {
namespace {

Result<RequestArguments, std::string> parse(std::vector<std::string_view> args) {
  return parse_request_arguments(args);
}

TEST(RequestArguments, AcceptedForms) {
  auto full = parse({"POST", "/v1/x?y=1", "-H", "Content-Type:  application/json", "--header", "X-A: b: c",
                     "--data-binary", "@body.json", "--data-dir=/tmp/d"});
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(full->method, "POST");
  EXPECT_EQ(full->path, "/v1/x?y=1");
  EXPECT_EQ(full->headers, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "application/json"},
                                                                            {"X-A", "b: c"}}));
  EXPECT_EQ(std::get<std::filesystem::path>(full->body), "body.json");
  EXPECT_EQ(full->data_dir, "/tmp/d");
  auto stdin_body = parse({"PUT", "/v1/x", "--data-binary=-"});
  ASSERT_TRUE(stdin_body);
  EXPECT_TRUE(std::holds_alternative<StandardInput>(stdin_body->body));
}

TEST(RequestArguments, RefusedForms) {
  const std::vector<std::vector<std::string_view>> refused = {
      {},
      {"GET"},
      {"GET", "/v1/a", "/v1/b"},
      {"GET", "/v1/a", "-H"},
      {"GET", "/v1/a", "-H", ": no name"},
      {"GET", "/v1/a", "-H", "no colon"},
      {"GET", "/v1/a", "--data-binary", "plain"},
      {"GET", "/v1/a", "--data-binary", "@"},
      {"GET", "/v1/a", "--data-binary", "-", "--data-binary", "-"},
      {"GET", "/v1/a", "--data-dir"},
      {"GET", "/v1/a", "-X", "POST"},
  };
  for (const auto& args : refused) EXPECT_FALSE(parse(args)) << (args.empty() ? "" : args.back());
}

TEST(DataDirectory, ChosenInOrder) {
  auto env = [](std::map<std::string, std::string> vars) {
    return [vars](std::string_view name) -> std::optional<std::string> {
      auto found = vars.find(std::string(name));
      return found == vars.end() ? std::nullopt : std::optional(found->second);
    };
  };
  EXPECT_EQ(resolve_data_dir(std::filesystem::path("/given"), env({{"RUK_DATA_DIR", "/env"}})).value(), "/given");
  EXPECT_EQ(resolve_data_dir({}, env({{"RUK_DATA_DIR", "/env"}, {"XDG_DATA_HOME", "/xdg"}})).value(), "/env");
  EXPECT_EQ(resolve_data_dir({}, env({{"XDG_DATA_HOME", "/xdg"}, {"HOME", "/home/a"}})).value(),
            "/xdg/app.quenor.ruk/local");
  EXPECT_EQ(resolve_data_dir({}, env({{"XDG_DATA_HOME", "relative"}, {"HOME", "/home/a"}})).value(),
            "/home/a/.local/share/app.quenor.ruk/local");
  EXPECT_FALSE(resolve_data_dir({}, env({})));
}

}  // namespace
}  // namespace ruk::shell::cli
