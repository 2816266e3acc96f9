// Dictation: the choice of a recogniser for a language, the session engine's generations and
// endings on a scripted recogniser, and the commands over a main thread of their own.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

#include "ruk/shell/dictation/dictation.hpp"

namespace ruk::shell::dictation {
namespace {

class RecordingPage final : public PageChannel {
 public:
  Result<void, std::string> send_json(std::uint64_t channel, std::string json) override {
    std::lock_guard lock(mutex_);
    sent_.emplace_back(channel, std::move(json));
    return {};
  }
  Result<void, std::string> send_bytes(std::uint64_t, std::string) override { return {}; }
  void emit(std::string_view, std::string) override {}
  std::vector<std::pair<std::uint64_t, std::string>> sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, std::string>> sent_;
};

// A recogniser whose results the test delivers by hand through the handler it was started with.
struct Script {
  bool available = true;
  bool audio_starts = true;
  ResultHandler handler;
  int stops = 0;
  int cancels = 0;
};

class ScriptedSession final : public RecognitionSession {
 public:
  explicit ScriptedSession(Script* script) : script_(script) {}
  void stop_audio() override { ++script_->stops; }
  void cancel() override { ++script_->cancels; }

 private:
  Script* script_;
};

class ScriptedRecogniser final : public Recogniser {
 public:
  explicit ScriptedRecogniser(Script* script) : script_(script) {}
  bool is_available() override { return script_->available; }
  Result<std::unique_ptr<RecognitionSession>, DictationError> start(ResultHandler on_result) override {
    if (!script_->audio_starts) return fail(DictationError::kFailed);
    script_->handler = std::move(on_result);
    return std::unique_ptr<RecognitionSession>(std::make_unique<ScriptedSession>(script_));
  }

 private:
  Script* script_;
};

class ScriptedBackend final : public SpeechBackend {
 public:
  bool allowed = true;
  std::vector<std::string> locales = {"en-US", "de-DE", "de_CH"};
  std::string made;
  Script script;
  bool request_permissions() override { return allowed; }
  std::vector<std::string> supported_locales() override { return locales; }
  std::string current_locale() override { return "en_GB"; }
  std::unique_ptr<Recogniser> make_recogniser(const std::string& id) override {
    made = id;
    return std::make_unique<ScriptedRecogniser>(&script);
  }
};

TEST(Dictation, ChoosesTheRecogniserForTheLanguage) {
  const std::vector<std::string> supported = {"fr-FR", "de-DE", "de-CH", "de-AT_x", "en-US"};
  struct Case {
    std::string_view tag, current;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"de_CH", "en_US", "de-CH"},     {"DE-ch", "en_US", "de-CH"},  {"de-AT", "de_DE", "de-DE"},
      {"de-AT", "de_CH", "de-CH"},     {"de-AT", "en_US", "de-DE"},  {"de", "fr_FR", "de-DE"},
      {"it-IT", "it_IT", std::nullopt}, {"", "en_US", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(match_locale(c.tag, supported, c.current), c.chosen) << c.tag << " " << c.current;
}

// Engine calls run on the test thread, which plays the main thread.
struct EngineWorld {
  std::shared_ptr<ScriptedBackend> backend = std::make_shared<ScriptedBackend>();
  std::shared_ptr<RecordingPage> page = std::make_shared<RecordingPage>();
  std::shared_ptr<DictationEngine> engine = std::make_shared<DictationEngine>(backend, nullptr);
  Channel channel(std::uint64_t id) { return Channel(page, id); }
};

TEST(Dictation, SessionsEndOnceWithTheirOwnEvents) {
  EngineWorld world;
  ASSERT_TRUE(world.engine->start_session("en-US", world.channel(1)));
  auto first = world.backend->script.handler;
  first(RecognitionResult{"hello", false}, std::nullopt);
  first(RecognitionResult{"hello world", false}, std::nullopt);

  // A new start ends the running session on its own channel first.
  ASSERT_TRUE(world.engine->start_session("de-DE", world.channel(2)));
  EXPECT_EQ(world.backend->script.cancels, 1);
  first(RecognitionResult{"late", true}, std::nullopt);  // a replaced session's result is dropped
  auto second = world.backend->script.handler;
  world.engine->stop_listening();
  world.engine->stop_listening();
  second(RecognitionResult{"hallo", true}, std::nullopt);
  second(std::nullopt, RecognitionError{7});  // after the end: nothing more
  EXPECT_EQ(world.engine->running_generation(), std::nullopt);

  const std::vector<std::pair<std::uint64_t, std::string>> expected = {
      {1, R"({"kind":"text","text":"hello"})"}, {1, R"({"kind":"text","text":"hello world"})"}, {1, R"({"kind":"end"})"},
      {2, R"({"kind":"text","text":"hallo"})"}, {2, R"({"kind":"end"})"}};
  EXPECT_EQ(world.page->sent(), expected);
}

TEST(Dictation, ErrorsEndWithErrorOnlyBeforeAnyText) {
  struct Case {
    bool heard;
    int code;
    std::string last;
  };
  const Case cases[] = {
      {false, 203, R"({"kind":"error","code":"failed"})"},
      {false, kNoSpeechCode, R"({"kind":"end"})"},
      {true, 203, R"({"kind":"end"})"},
  };
  for (const auto& c : cases) {
    EngineWorld world;
    ASSERT_TRUE(world.engine->start_session("en", world.channel(1)));
    if (c.heard) world.backend->script.handler(RecognitionResult{"so", false}, std::nullopt);
    world.backend->script.handler(std::nullopt, RecognitionError{c.code});
    ASSERT_FALSE(world.page->sent().empty());
    EXPECT_EQ(world.page->sent().back().second, c.last) << c.code;
    EXPECT_EQ(world.engine->running_generation(), std::nullopt);
  }
}

TEST(Dictation, AFailedStartLeavesNoSession) {
  struct Case {
    std::string tag;
    bool available, audio;
    DictationError error;
  };
  const Case cases[] = {
      {"it", true, true, DictationError::kUnavailable},
      {"en", false, true, DictationError::kFailed},
      {"en", true, false, DictationError::kFailed},
  };
  for (const auto& c : cases) {
    EngineWorld world;
    ASSERT_TRUE(world.engine->start_session("en", world.channel(1)));
    world.backend->script.available = c.available;
    world.backend->script.audio_starts = c.audio;
    auto started = world.engine->start_session(c.tag, world.channel(2));
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), c.error);
    EXPECT_EQ(world.engine->running_generation(), std::nullopt);
    EXPECT_EQ(world.page->sent().back(), (std::pair<std::uint64_t, std::string>{1, R"({"kind":"end"})"}));
  }
}

// A main thread of the test's own: one thread running posted work in order.
class TestMainThread final : public MainThread {
 public:
  TestMainThread() : thread_([this] { run(); }) {}
  ~TestMainThread() override { stop(); }
  // Runs what was posted, then ends the thread. Tests call it while they still own this object:
  // posted work holds the engine, which holds this object, so the last owner can be a posted
  // work on the thread itself, which must not join itself.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool post(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex_);
      if (refuse || stopping_) return false;
      queue_.push_back(std::move(work));
    }
    ready_.notify_all();
    return true;
  }
  std::atomic<bool> refuse{false};

 private:
  void run() {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        work = std::move(queue_.front());
        queue_.pop_front();
      }
      work();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::thread thread_;
};

Result<boost::json::value, std::string> call(DictationPlugin& plugin, std::shared_ptr<PageChannel> page,
                                             std::string command, boost::json::object args) {
  std::promise<Result<boost::json::value, std::string>> answer;
  auto future = answer.get_future();
  PluginCall call{std::move(command), std::move(args), {}, {}, [&](auto a) { answer.set_value(std::move(a)); }};
  call.channels.emplace("onEvent", Channel(std::move(page), 9));
  EXPECT_TRUE(plugin.handle(std::move(call)));
  return future.get();
}

TEST(Dictation, CommandsAnswerAsThePlatformAllows) {
  auto page = std::make_shared<RecordingPage>();
  auto main = std::make_shared<TestMainThread>();
  {
    DictationPlugin none(std::make_shared<NoSpeechBackend>(), main);
    EXPECT_EQ(call(none, page, "availability", {{"lang", "en-US"}}).value(), "unavailable");
    EXPECT_EQ(call(none, page, "start", {{"lang", "en-US"}}).error(), "unavailable");
    EXPECT_EQ(call(none, page, "stop", {}).value(), nullptr);
    EXPECT_EQ(call(none, page, "availability", {}).error(), "invalid args `lang` for command `availability`: missing required key lang");
    EXPECT_FALSE(none.handle(PluginCall{"listen", {}, {}, {}, [](auto) {}}));
  }
  auto backend = std::make_shared<ScriptedBackend>();
  DictationPlugin plugin(backend, main);
  EXPECT_EQ(call(plugin, page, "availability", {{"lang", "de_AT"}}).value(), "available");
  backend->allowed = false;
  EXPECT_EQ(call(plugin, page, "start", {{"lang", "de"}}).error(), "not-allowed");
  EXPECT_TRUE(page->sent().empty());
  backend->allowed = true;
  EXPECT_EQ(call(plugin, page, "start", {{"lang", "de"}}).value(), nullptr);
  EXPECT_EQ(backend->made, "de-DE");
  main->refuse = true;
  EXPECT_EQ(call(plugin, page, "availability", {{"lang", "de"}}).value(), "unavailable");
  EXPECT_EQ(call(plugin, page, "stop", {}).error(), "failed");
  main->refuse = false;
  main->stop();
}

}  // namespace
}  // namespace ruk::shell::dictation
