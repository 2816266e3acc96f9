// The command handler: the ten names, the inline commands, argument errors, and the permission
// tables of the one window.
#include <gtest/gtest.h>

#include <future>

#include "shell_test_support.hpp"
#include "ruk/shell/app_commands.hpp"
#include "ruk/shell/command_permissions.hpp"

namespace ruk::shell {
namespace {

using testing::ShellWorld;

struct Replies {
  std::promise<Result<boost::json::value, std::string>> answer;
  std::function<void(Result<boost::json::value, std::string>)> reply() {
    return [this](Result<boost::json::value, std::string> a) { answer.set_value(std::move(a)); };
  }
};

Invocation invocation(std::string command, CommandPayload payload, Replies& replies) {
  Invocation i;
  i.command = std::move(command);
  i.payload = std::move(payload);
  i.reply = replies.reply();
  return i;
}

TEST(AppCommands, OnlyTheTenNamesAreHandled) {
  ShellWorld world;
  AppCommands commands(world.local);
  for (std::string name : {"Local_request", "local_request_", "update", "dictation_start"}) {
    Replies replies;
    EXPECT_FALSE(commands.dispatch(invocation(name, boost::json::object{}, replies))) << name;
  }
  EXPECT_EQ(application_commands().size(), 10u);
}

TEST(AppCommands, EndAndCancelAnswerAtOnce) {
  ShellWorld world;
  AppCommands commands(world.local);
  struct Case {
    std::string command;
    boost::json::object args;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"local_request_end", {{"id", 41}}, std::nullopt},
      {"local_request_cancel", {{"id", 41}}, std::nullopt},
      {"local_request_end", {{"id", "41"}}, "invalid args `id` for command `local_request_end`: expected a 32-bit unsigned integer"},
      {"local_request_cancel", {}, "invalid args `id` for command `local_request_cancel`: missing required key id"},
      {"local_request_end", {{"id", 4294967296}}, "invalid args `id` for command `local_request_end`: expected a 32-bit unsigned integer"},
  };
  for (const auto& c : cases) {
    Replies replies;
    auto answer = replies.answer.get_future();
    ASSERT_TRUE(commands.dispatch(invocation(c.command, c.args, replies)));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "answered inline";
    auto got = answer.get();
    if (c.error)
      EXPECT_EQ(got.error(), *c.error);
    else
      EXPECT_EQ(got.value(), nullptr);
  }
  EXPECT_EQ(world.local->pending().size(), 0u);
}

TEST(AppCommands, TaskCommandsAnswerLater) {
  ShellWorld world;
  AppCommands commands(world.local);
  struct Case {
    std::string command;
    CommandPayload payload;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string error;
  };
  const Case cases[] = {
      {"local_request_body", std::string("bytes"), {}, "the request id is missing"},
      {"local_request_body", std::string("bytes"), {{"ruk-request", "x"}}, "the request id is missing"},
      {"local_request_body", boost::json::object{}, {{"ruk-request", "3"}}, "the chunk must be bytes"},
      {"local_request_body", std::string("bytes"), {{"ruk-request", "3"}}, "the request no longer takes a body"},
      {"local_settings_set", boost::json::object{{"settings", {{"provider", "openai"}, {"base_url", "https://a"}}}}, {},
       "invalid args `settings` for command `local_settings_set`: expected provider settings"},
      {"local_settings_set", boost::json::object{{"settings", {{"provider", "anthropic"}, {"base_url", "ftp://a"}}}},
       {}, "invalid_base_url"},
      {"local_provider_key_set", boost::json::object{{"key", 5}}, {},
       "invalid args `key` for command `local_provider_key_set`: expected a string or null"},
      {"local_request", boost::json::object{{"method", "GET"}}, {},
       "invalid args `path` for command `local_request`: expected a string"},
      {"update_check", boost::json::object{}, {}, "updates are not available in this build"},
  };
  for (const auto& c : cases) {
    Replies replies;
    auto answer = replies.answer.get_future();
    auto call = invocation(c.command, c.payload, replies);
    call.headers = c.headers;
    ASSERT_TRUE(commands.dispatch(std::move(call)));
    EXPECT_EQ(answer.get().error(), c.error) << c.command;
  }
  Replies view;
  auto answer = view.answer.get_future();
  ASSERT_TRUE(commands.dispatch(invocation("local_settings_get", boost::json::object{}, view)));
  EXPECT_EQ(answer.get().value().at("base_url"), "https://api.anthropic.com");
}

TEST(CommandPermissions, TheMainWindowWithLocalContentOnly) {
  const Caller main{true, "main"};
  struct Case {
    CommandKey key;
    Caller caller;
    bool allowed;
  };
  const Case cases[] = {
      {{std::nullopt, "update_check"}, main, true},
      {{std::nullopt, "update_check"}, {false, "main"}, false},
      {{std::nullopt, "update_check"}, {true, "settings"}, false},
      {{std::nullopt, "local_request"}, main, true},
      {{std::nullopt, "open_anything"}, main, false},
      {{"dictation", "start"}, main, true},
      {{"updater", "check"}, main, false},
      {{"window", "set_badge_count"}, main, true},
      {{"window", "close"}, main, false},
      {{"window", "set_title"}, main, false},
      {{"dialog", "message"}, main, true},
      {{"dialog", "open"}, main, false},
      {{"dialog", "save"}, main, false},
      {{"opener", "open_url"}, main, true},
      {{"opener", "open_path"}, main, false},
  };
  for (const auto& c : cases) EXPECT_EQ(check_command(c.key, c.caller).allowed, c.allowed) << c.key.name;
  EXPECT_EQ(check_command({"opener", "open_url"}, main).scopes, std::vector<int>{1});

  for (auto [url, allowed] : {std::pair{"https://example.com/x", true}, {"http://localhost:5173/", true},
                              {"http://127.0.0.1:9", true}, {"http://example.com", false},
                              {"mailto:a@b.example", false}, {"tel:+123", false}})
    EXPECT_EQ(opener_url_allowed(url), allowed) << url;
}

TEST(CommandPermissions, EveryCommandHasAnAllowAndADeny) {
  const auto permissions = application_permissions();
  ASSERT_EQ(permissions.size(), 20u);
  EXPECT_EQ(permissions[2].identifier, "allow-local-request");
  EXPECT_EQ(permissions[3].identifier, "deny-local-request");
  EXPECT_EQ(dictation_default_set(), (std::vector<std::string>{"allow-availability", "allow-start", "allow-stop"}));
}

}  // namespace
}  // namespace ruk::shell
