// The page's way into native code: only messages with the invoke key, from the app's own content
// in the window "main", for granted commands, reach a command; arguments are decoded; a local
// request's answer and a plugin's answers come back on the page's channel.
#include <gtest/gtest.h>

#include <future>

#include "ruk/shell/command_bridge.hpp"
#include "ruk/shell/desktop_plugins.hpp"
#include "shell_test_support.hpp"

namespace ruk::shell {
namespace {

using testing::ShellWorld;
using Answer = Result<boost::json::value, std::string>;

constexpr std::string_view kKey = "0123456789abcdefghij";

class RecordingPage final : public PageChannel {
 public:
  Result<void, std::string> send_json(std::uint64_t channel, std::string json) override {
    record(channel, "json " + json);
    return {};
  }
  Result<void, std::string> send_bytes(std::uint64_t channel, std::string bytes) override {
    record(channel, "bytes " + bytes);
    return {};
  }
  void emit(std::string_view, std::string) override {}

  // Waits for `count` messages on the channel.
  std::vector<std::string> await(std::uint64_t channel, std::size_t count) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return messages_[channel].size() >= count; });
    return messages_[channel];
  }

 private:
  void record(std::uint64_t channel, std::string text) {
    {
      std::lock_guard lock(mutex_);
      messages_[channel].push_back(std::move(text));
    }
    arrived_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::map<std::uint64_t, std::vector<std::string>> messages_;
};

class RecordingNotifier final : public Notifier {
 public:
  void show(const std::string& title, const std::string& body) override { shown.push_back(title + "|" + body); }
  std::vector<std::string> shown;
};

class RecordingOpener final : public UrlOpener {
 public:
  Result<void, std::string> open(const std::string& url) override {
    opened.push_back(url);
    return {};
  }
  std::vector<std::string> opened;
};

struct BridgeWorld {
  ShellWorld shell{[](local::LocalStartOptions) -> Result<std::shared_ptr<local::LocalOrganisation>, local::StartError> {
    return fail(local::StartError{"no organisation in this test", {}});
  }};
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  std::shared_ptr<RecordingNotifier> notifier = std::make_shared<RecordingNotifier>();
  std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
  std::shared_ptr<DeepLinks> links = std::make_shared<DeepLinks>();
  CommandBridge bridge{std::string(kKey), std::make_shared<AppCommands>(shell.local),
                       {std::make_shared<NotificationPlugin>(notifier), std::make_shared<OpenerPlugin>(opener),
                        std::make_shared<DeepLinkPlugin>(links)},
                       page};

  Answer call(std::string message, MessageOrigin origin = {"ruk://localhost/settings", "main"}) {
    std::promise<Answer> answer;
    auto future = answer.get_future();
    bridge.handle(message, origin, [&answer](Answer a) { answer.set_value(std::move(a)); });
    return future.get();
  }
};

std::string message(std::string_view body) { return R"({"key":")" + std::string(kKey) + R"(",)" + std::string(body) + "}"; }

TEST(CommandBridge, RefusesWhatIsNotGranted) {
  BridgeWorld world;
  struct Case {
    std::string message;
    MessageOrigin origin;
    std::string error;
  };
  const MessageOrigin main{"ruk://localhost/", "main"};
  const Case cases[] = {
      {R"({"key":"01234567890123456789","cmd":"local_settings_get"})", main, "the command does not carry the invoke key"},
      {R"({"cmd":"local_settings_get"})", main, "the command does not carry the invoke key"},
      {"[1]", main, "the command message is not a JSON object"},
      {message(R"("cmd":"local_settings_get")"), {"https://example.org/", "main"}, "command local_settings_get not allowed"},
      {message(R"("cmd":"local_settings_get")"), {"ruk://localhost.example.org/", "main"}, "command local_settings_get not allowed"},
      {message(R"("cmd":"local_settings_get")"), {"ruk://localhost/", "other"}, "command local_settings_get not allowed"},
      {message(R"("cmd":"Local_settings_get")"), main, "command Local_settings_get not allowed"},
      {message(R"("plugin":"updater","cmd":"check")"), main, "command updater.check not allowed"},
      {message(R"("plugin":"window","cmd":"close")"), main, "command window.close not allowed"},
      {message(R"("plugin":"dialog","cmd":"open")"), main, "command dialog.open not allowed"},
      {message(R"("plugin":"window","cmd":"set_badge_count")"), main, "command window.set_badge_count not found"},
      {message(R"("cmd":"local_request_end","args":{"id":"7"})"), main,
       "invalid args `id` for command `local_request_end`: expected a 32-bit unsigned integer"},
      {message(R"("cmd":"local_request_body","headers":{"ruk-request":"1"},"body":"%%")"), main,
       "invalid args `body` for command `local_request_body`: expected the chunk as Base64"},
      {message(R"("cmd":"local_settings_set","args":{"settings":{"provider":"other","base_url":"https://x"}})"), main,
       "invalid args `settings` for command `local_settings_set`: expected provider settings"},
      {message(R"("plugin":"notification","cmd":"notify","args":{"title":7})"), main,
       "invalid args `title` for command `notify`: expected a string"},
      {message(R"("plugin":"opener","cmd":"open_url","args":{"url":"http://example.org/"})"), main,
       "not allowed to open the address http://example.org/"},
      {message(R"("plugin":"opener","cmd":"open_url","args":{"url":"mailto:someone@example.org"})"), main,
       "not allowed to open the address mailto:someone@example.org"},
      {message(R"("cmd":"update_check")"), main, "updates are not available in this build"},
  };
  for (const auto& c : cases) {
    auto answer = world.call(c.message, c.origin);
    ASSERT_FALSE(answer) << c.message;
    EXPECT_EQ(answer.error(), c.error) << c.message;
  }
  EXPECT_TRUE(world.opener->opened.empty());
  EXPECT_TRUE(world.notifier->shown.empty());
}

TEST(CommandBridge, GrantedCommandsRun) {
  BridgeWorld world;
  auto view = world.call(message(R"("cmd":"local_settings_get")"));
  ASSERT_TRUE(view) << view.error();
  EXPECT_EQ(view->at("provider"), "anthropic");

  EXPECT_EQ(world.call(message(R"("plugin":"notification","cmd":"notify","args":{"title":"Done","body":"b"})")).value(),
            nullptr);
  EXPECT_EQ(world.notifier->shown, std::vector<std::string>{"Done|b"});
  for (std::string_view url : {"https://example.org/a", "http://localhost:8080/", "http://127.0.0.1:1/x"})
    EXPECT_TRUE(world.call(message(R"("plugin":"opener","cmd":"open_url","args":{"url":")" + std::string(url) + "\"}")))
        << url;
  EXPECT_EQ(world.opener->opened.size(), 3u);

  EXPECT_EQ(world.call(message(R"("plugin":"deep-link","cmd":"get_current")")).value(), nullptr);
  EXPECT_FALSE(world.links->record({"https://example.org/"}));
  EXPECT_TRUE(world.links->record({"app.quenor.ruk://open/space/1", "mailto:x@y"}));
  EXPECT_EQ(boost::json::serialize(world.call(message(R"("plugin":"deep-link","cmd":"get_current")")).value()),
            R"(["app.quenor.ruk://open/space/1"])");
}

// The request's answer goes to the channel named in its arguments; here the organisation cannot
// start, so the command itself fails with the start's error and nothing is sent on the channel.
TEST(CommandBridge, LocalRequestsAnswerOnTheirChannel) {
  BridgeWorld world;
  auto answer = world.call(
      message(R"("cmd":"local_request","args":{"method":"GET","path":"/v1/x","headers":[],"body":false,"onResponse":{"ruk_channel":4}})"));
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "the Local organisation didn't start: no organisation in this test");

  auto not_api = world.call(
      message(R"("cmd":"local_request","args":{"method":"GET","path":"/index.html","headers":[],"body":false,"onResponse":{"ruk_channel":4}})"));
  EXPECT_EQ(not_api.error(), R"("/index.html" is not an API path)");
  auto no_channel = world.call(message(R"("cmd":"local_request","args":{"method":"GET","path":"/v1/x","headers":[],"body":false,"onResponse":{"ruk_channel":"4"}})"));
  EXPECT_EQ(no_channel.error(), "invalid args `onResponse` for command `local_request`: expected a response channel");
}

}  // namespace
}  // namespace ruk::shell
