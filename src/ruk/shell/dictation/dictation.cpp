#include "ruk/shell/dictation/dictation.hpp"

#include <boost/json.hpp>

#include <future>

#include "ruk/base/json.hpp"

namespace ruk::shell::dictation {

namespace {

// Posts the work to the main thread and waits for its answer; none when the main thread cannot be
// reached or drops the work without answering.
template <class T>
std::optional<T> on_main_thread(MainThread& main, std::function<T()> work) {
  auto promise = std::make_shared<std::promise<T>>();
  auto answer = promise->get_future();
  const bool posted = main.post([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
  promise.reset();  // only the posted work holds it now: dropping the work breaks it
  if (!posted) return std::nullopt;
  try {
    return answer.get();
  } catch (const std::future_error&) {
    return std::nullopt;
  }
}

void send_event(const Channel& channel, std::string event) { (void)channel.send_json(std::move(event)); }

}  // namespace

std::string text_event(std::string_view text) {
  boost::json::object o;
  o["kind"] = "text";
  o["text"] = text;
  return json::write(o);
}

std::string end_event() { return R"({"kind":"end"})"; }

std::string error_event(DictationError error) {
  boost::json::object o;
  o["kind"] = "error";
  o["code"] = error_code(error);
  return json::write(o);
}

std::unique_ptr<Recogniser> DictationEngine::resolve_recogniser(const std::string& tag) {
  auto identifier = match_locale(tag, backend_->supported_locales(), backend_->current_locale());
  if (!identifier) return nullptr;
  return backend_->make_recogniser(*identifier);
}

Result<void, DictationError> DictationEngine::start_session(const std::string& tag, Channel channel) {
  // The running session ends first, so even a failing start leaves none behind.
  if (slot_) {
    Session old = std::move(*slot_);
    slot_.reset();
    old.recognition->stop_audio();
    old.recognition->cancel();
    send_event(old.channel, end_event());
  }
  auto recogniser = resolve_recogniser(tag);
  if (!recogniser) return fail(DictationError::kUnavailable);
  if (!recogniser->is_available()) return fail(DictationError::kFailed);
  const std::uint64_t generation = ++generation_;
  std::weak_ptr<DictationEngine> self = weak_from_this();
  auto recognition = recogniser->start([self, generation](std::optional<RecognitionResult> result,
                                                          std::optional<RecognitionError> error) {
    if (auto engine = self.lock()) engine->handle_recognition_result(generation, std::move(result), error);
  });
  if (!recognition) return fail(recognition.error());
  slot_ = Session{std::move(recogniser), std::move(*recognition), std::move(channel), generation, false};
  return {};
}

void DictationEngine::stop_listening() {
  if (slot_) slot_->recognition->stop_audio();
}

void DictationEngine::handle_recognition_result(std::uint64_t generation, std::optional<RecognitionResult> result,
                                                std::optional<RecognitionError> error) {
  const auto current = [&] { return slot_ && slot_->generation == generation; };
  if (result) {
    if (current()) {
      slot_->heard = true;
      send_event(slot_->channel, text_event(result->text));
    }
    if (result->is_final) end_session(generation, end_event());
  }
  if (error) {
    const bool heard = slot_ && slot_->heard;
    const bool failed = !heard && error->code != kNoSpeechCode;
    end_session(generation, failed ? error_event(DictationError::kFailed) : end_event());
  }
}

void DictationEngine::end_session(std::uint64_t generation, std::string event) {
  if (!slot_ || slot_->generation != generation) return;
  Session session = std::move(*slot_);
  slot_.reset();
  session.recognition->stop_audio();
  send_event(session.channel, std::move(event));
}

std::optional<std::uint64_t> DictationEngine::running_generation() const {
  if (!slot_) return std::nullopt;
  return slot_->generation;
}

DictationPlugin::DictationPlugin(std::shared_ptr<SpeechBackend> backend, std::shared_ptr<MainThread> main)
    : backend_(backend), main_(main), engine_(std::make_shared<DictationEngine>(backend, main)) {}

bool DictationPlugin::handle(PluginCall call) {
  void (DictationPlugin::*command)(PluginCall) = nullptr;
  if (call.command == "availability") command = &DictationPlugin::availability;
  else if (call.command == "start") command = &DictationPlugin::start;
  else if (call.command == "stop") command = &DictationPlugin::stop;
  else return false;
  auto task = std::make_shared<PluginCall>(std::move(call));
  if (!tasks_.post([this, command, task] { (this->*command)(std::move(*task)); }))
    task->reply(fail(std::string(error_code(DictationError::kFailed))));
  return true;
}

void DictationPlugin::availability(PluginCall call) {
  auto lang = string_arg(call.args, "lang", "availability");
  if (!lang) return call.reply(fail(std::move(lang.error())));
  auto engine = engine_;
  auto found = on_main_thread<bool>(*main_, [engine, tag = *lang] { return engine->resolve_recogniser(tag) != nullptr; });
  call.reply(boost::json::value(found.value_or(false) ? "available" : "unavailable"));
}

void DictationPlugin::start(PluginCall call) {
  auto lang = string_arg(call.args, "lang", "start");
  if (!lang) return call.reply(fail(std::move(lang.error())));
  auto channel = call.channels.find("onEvent");
  if (channel == call.channels.end())
    return call.reply(fail(argument_error("onEvent", "start", "expected a channel")));
  if (!backend_->request_permissions()) return call.reply(fail(std::string(error_code(DictationError::kNotAllowed))));
  auto engine = engine_;
  auto started = on_main_thread<Result<void, DictationError>>(
      *main_, [engine, tag = *lang, target = channel->second] { return engine->start_session(tag, target); });
  if (!started) return call.reply(fail(std::string(error_code(DictationError::kFailed))));
  if (!*started) return call.reply(fail(std::string(error_code(started->error()))));
  call.reply(boost::json::value(nullptr));
}

void DictationPlugin::stop(PluginCall call) {
  auto engine = engine_;
  auto stopped = on_main_thread<bool>(*main_, [engine] {
    engine->stop_listening();
    return true;
  });
  if (!stopped) return call.reply(fail(std::string(error_code(DictationError::kFailed))));
  call.reply(boost::json::value(nullptr));
}

}  // namespace ruk::shell::dictation
