// Dictation: the plugin "dictation" with the commands `availability`, `start` and `stop`, and the
// session engine behind them. The commands run as tasks; everything that touches the recognition
// session is posted to the main thread, which owns the engine, so the session needs no lock. A
// session reports on the channel `start` was given: {"kind":"text","text":T} with the whole
// transcription so far, then {"kind":"end"} or {"kind":"error","code":"failed"}. Each session has a
// generation; a result of a replaced session finds another generation and is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ruk/base/runtime/elastic_pool.hpp"
#include "ruk/shell/dictation/speech_backend.hpp"
#include "ruk/shell/page_channel.hpp"
#include "ruk/shell/shell_plugin.hpp"

namespace ruk::shell::dictation {

// Runs work on the thread that owns the session; false when it cannot take work any more.
class MainThread {
 public:
  virtual ~MainThread() = default;
  [[nodiscard]] virtual bool post(std::function<void()> work) = 0;
};

// Main thread only.
class DictationEngine : public std::enable_shared_from_this<DictationEngine> {
 public:
  DictationEngine(std::shared_ptr<SpeechBackend> backend, std::shared_ptr<MainThread> main)
      : backend_(std::move(backend)), main_(std::move(main)) {}

  [[nodiscard]] std::unique_ptr<Recogniser> resolve_recogniser(const std::string& tag);
  // Ends a running session first (it gets "end"), then starts one for the tag.
  [[nodiscard]] Result<void, DictationError> start_session(const std::string& tag, Channel channel);
  // Stops the audio of the running session, which then ends by itself.
  void stop_listening();
  void handle_recognition_result(std::uint64_t generation, std::optional<RecognitionResult> result,
                                 std::optional<RecognitionError> error);

  [[nodiscard]] std::optional<std::uint64_t> running_generation() const;

 private:
  struct Session {
    std::unique_ptr<Recogniser> recogniser;
    std::unique_ptr<RecognitionSession> recognition;
    Channel channel;
    std::uint64_t generation = 0;
    bool heard = false;
  };
  void end_session(std::uint64_t generation, std::string event);

  std::shared_ptr<SpeechBackend> backend_;
  std::shared_ptr<MainThread> main_;
  std::optional<Session> slot_;
  std::uint64_t generation_ = 0;
};

class DictationPlugin final : public ShellPlugin {
 public:
  // The engine is used only on the main thread, through `main`.
  DictationPlugin(std::shared_ptr<SpeechBackend> backend, std::shared_ptr<MainThread> main);

  std::string_view name() const override { return "dictation"; }
  bool handle(PluginCall call) override;

 private:
  void availability(PluginCall call);
  void start(PluginCall call);
  void stop(PluginCall call);

  std::shared_ptr<SpeechBackend> backend_;
  std::shared_ptr<MainThread> main_;
  std::shared_ptr<DictationEngine> engine_;
  ElasticPool tasks_{"dictation"};  // last: its tasks finish before the rest goes
};

[[nodiscard]] std::string text_event(std::string_view text);
[[nodiscard]] std::string end_event();
[[nodiscard]] std::string error_event(DictationError error);

}  // namespace ruk::shell::dictation
