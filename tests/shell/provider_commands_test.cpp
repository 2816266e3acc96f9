// The provider settings and key commands over a secret store kept in memory, and the key test
// against a fake provider on 127.0.0.1.
#include <gtest/gtest.h>

#include <httplib.h>

#include <future>

#include "shell_test_support.hpp"
#include "ruk/core/jobs/memory_job_transport.hpp"
#include "ruk/shell/provider_commands.hpp"

namespace ruk::shell {
namespace {

using testing::ShellWorld;

// A provider whose GET /v1/models answers the status a test sets, counting its requests.
class FakeProvider {
 public:
  FakeProvider() {
    server_.Get("/v1/models", [this](const httplib::Request& request, httplib::Response& response) {
      ++requests;
      std::shared_future<void> held;
      {
        std::lock_guard lock(mutex_);
        last_key_ = request.get_header_value("x-api-key");
        last_version_ = request.get_header_value("anthropic-version");
        held = hold_;
      }
      if (held.valid()) held.wait();
      response.status = status;
      if (status == 302) response.set_header("Location", "https://elsewhere.example/");
      response.set_content("{\"data\":[]}", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeProvider() {
    server_.stop();
    thread_.join();
  }
  std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::pair<std::string, std::string> last_headers() {
    std::lock_guard lock(mutex_);
    return {last_key_, last_version_};
  }

  // Answers wait until the future is ready.
  void hold(std::shared_future<void> until) {
    std::lock_guard lock(mutex_);
    hold_ = std::move(until);
  }

  std::atomic<int> status{200};
  std::atomic<int> requests{0};

 private:
  std::mutex mutex_;
  std::shared_future<void> hold_;
  std::string last_key_;
  std::string last_version_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

class ProviderCommands : public ::testing::Test {
 protected:
  LocalState& local() { return *world_.local; }
  void use(const std::string& base_url) { ASSERT_TRUE(local_settings_set(local(), {"anthropic", base_url})); }
  void store_key(std::string key) { ASSERT_TRUE(local_provider_key_set(local(), std::move(key))); }

  ShellWorld world_;
};

TEST_F(ProviderCommands, ChangingTheBaseUrlForgetsTheOldKey) {
  auto view = provider_settings_view(local());
  EXPECT_EQ(view.base_url, kDefaultBaseUrl);
  EXPECT_FALSE(view.key_set);
  store_key("sk-default");

  auto same = local_settings_set(local(), {"anthropic", "  https://api.anthropic.com// "});
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->key_set) << "the URL in force: nothing written, the key kept";
  EXPECT_FALSE(std::filesystem::exists(local().paths().settings_file));

  auto changed = local_settings_set(local(), {"anthropic", " https://proxy.example/anthropic/ "});
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->base_url, "https://proxy.example/anthropic");
  EXPECT_FALSE(changed->key_set);
  EXPECT_EQ(changed->key_last4, std::nullopt);
  EXPECT_TRUE(world_.secrets->items.empty()) << "the old key is deleted, not carried over";
  EXPECT_EQ(read_provider_settings(local().paths().settings_file).base_url, "https://proxy.example/anthropic");

  EXPECT_EQ(local_settings_set(local(), {"anthropic", "http://example.com"}).error(), "invalid_base_url");
}

TEST_F(ProviderCommands, KeysAreTrimmedAndShownByTheirLastCharacters) {
  struct Case {
    std::string key;
    std::string last4;
  };
  for (const auto& c : {Case{"  sk-abcdef\n", "cdef"}, Case{"abc", "abc"}, Case{"sk-12\xC3\xA9", "-12\xC3\xA9"}}) {
    auto view = local_provider_key_set(local(), c.key);
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->key_set);
    EXPECT_EQ(view->key_last4, c.last4) << c.key;
  }
  EXPECT_EQ(local_provider_key_set(local(), std::string(" \t ")).error(), "invalid_key");
  EXPECT_TRUE(local_provider_key_set(local(), std::nullopt)) << "removing a key";
  EXPECT_TRUE(local_provider_key_set(local(), std::nullopt)) << "removing nothing is fine too";
  EXPECT_FALSE(provider_settings_view(local()).key_set);
}

TEST_F(ProviderCommands, AnUnavailableKeyringIsReportedNotHidden) {
  world_.secrets->failing = true;
  EXPECT_EQ(local_provider_key_set(local(), std::string("sk-1")).error(), "keychain_unavailable");
  auto view = provider_settings_view(local());
  EXPECT_FALSE(view.keychain_available);
  EXPECT_FALSE(view.key_set);
  EXPECT_EQ(boost::json::serialize(to_json(view)),
            R"({"provider":"anthropic","base_url":"https://api.anthropic.com","default_base_url":"https://api.anthropic.com","key":{"set":false,"last4":null},"keychain_available":false})");
}

TEST_F(ProviderCommands, TheKeyTestAsksTheProviderForItsModels) {
  FakeProvider provider;
  EXPECT_EQ(boost::json::serialize(local_provider_test(local())), R"({"ok":false,"reason":"no_key"})");
  EXPECT_EQ(provider.requests, 0) << "no request without a key";

  use(provider.base_url() + "//");
  store_key("sk-test");
  struct Case {
    int status;
    std::string_view answer;
  };
  for (const auto& c : {Case{200, R"({"ok":true})"}, Case{204, R"({"ok":true})"},
                        Case{401, R"({"ok":false,"reason":"unauthorized"})"},
                        Case{403, R"({"ok":false,"reason":"unauthorized"})"},
                        Case{302, R"({"ok":false,"reason":"rejected"})"},
                        Case{500, R"({"ok":false,"reason":"rejected"})"}}) {
    provider.status = c.status;
    EXPECT_EQ(boost::json::serialize(local_provider_test(local())), c.answer) << c.status;
  }
  EXPECT_EQ(provider.last_headers(), (std::pair<std::string, std::string>("sk-test", "2023-06-01")));
}

TEST_F(ProviderCommands, AProviderThatDoesNotAnswerIsUnreachable) {
  FakeProvider provider;
  use(provider.base_url());
  store_key("sk-test");
  std::promise<void> release;
  provider.hold(release.get_future().share());
  EXPECT_EQ(boost::json::serialize(local_provider_test(local(), std::chrono::milliseconds(200))),
            R"({"ok":false,"reason":"unreachable"})");
  release.set_value();

  use("http://127.0.0.1:1");
  store_key("sk-test");
  EXPECT_EQ(boost::json::serialize(local_provider_test(local())), R"({"ok":false,"reason":"unreachable"})")
      << "nothing listens there";
}

TEST(ProviderCommandsRunning, AKeyChangeReachesTheRunningOrganisation) {
  ShellWorld world;
  auto organisation = world.local->ensure_local_started();
  ASSERT_TRUE(organisation) << organisation.error();
  EXPECT_FALSE((*organisation)->jobs().kind_has_consumer("agent.turn").value());
  ASSERT_TRUE(local_provider_key_set(*world.local, std::string("sk-new")));
  EXPECT_TRUE((*organisation)->jobs().kind_has_consumer("agent.turn").value()) << "no restart needed";
  ASSERT_TRUE(local_provider_key_set(*world.local, std::nullopt));
  EXPECT_FALSE((*organisation)->jobs().kind_has_consumer("agent.turn").value());
}

}  // namespace
}  // namespace ruk::shell
