#include "ruk/shell/cli/commands.hpp"

#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <string.h>

#include <boost/json.hpp>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include "ruk/base/json.hpp"
#include "ruk/shell/cli/request_arguments.hpp"
#include "ruk/shell/data_directory.hpp"
#include "ruk/shell/keyring_secret_store.hpp"
#include "ruk/shell/local_bridge.hpp"
#include "ruk/shell/local_state.hpp"
#include "ruk/shell/provider_commands.hpp"

namespace ruk::shell::cli {

namespace {

constexpr std::size_t kUploadChunk = 256 * 1024;
constexpr std::string_view kNotStartedPrefix = "the Local organisation didn't start: ";

int usage_error(const Streams& streams, std::string_view problem, std::string_view usage) {
  fmt::print(streams.err, "ruk: {}\n\n{}", problem, usage);
  return kUsage;
}

// The shell's state over the chosen data directory and the desktop's keyring.
Result<std::shared_ptr<LocalState>, std::string> open_state(const std::optional<std::filesystem::path>& requested,
                                                            const local::EnvLookup& env) {
  auto data_dir = RUK_TRY(resolve_data_dir(requested, env));
  local::LocalStartOptions options;
  options.env = env;
  return std::make_shared<LocalState>(local_paths(data_dir, data_dir.parent_path()),
                                      std::make_shared<KeyringSecretStore>(), std::move(options));
}

// Writes the answer of one request: the head on standard error, the body on standard output.
class TerminalSink final : public ResponseSink {
 public:
  enum class Outcome { kPending, kEnded, kFailed };

  explicit TerminalSink(const Streams& streams) : streams_(streams) {}

  Result<void, std::string> send_message(std::string json) override {
    auto parsed = json::parse(json);
    const auto* event = parsed && parsed->is_object() ? parsed->as_object().if_contains("event") : nullptr;
    if (event && *event == "head") {
      fmt::print(streams_.err, "{}\n", json);
      std::fflush(streams_.err);
      return {};
    }
    Outcome outcome = Outcome::kEnded;
    if (event && *event == "error") {
      outcome = Outcome::kFailed;
      const auto* message = parsed->as_object().if_contains("message");
      fmt::print(streams_.err, "ruk: {}\n", message && message->is_string() ? message->as_string().c_str() : "");
    }
    std::fflush(streams_.out);
    finish(outcome);
    return {};
  }

  Result<void, std::string> send_chunk(std::string bytes) override {
    if (std::fwrite(bytes.data(), 1, bytes.size(), streams_.out) != bytes.size() || std::fflush(streams_.out) != 0)
      return fail(std::string("writing the body failed: ") + strerror(errno));
    return {};
  }

  void finish(Outcome outcome) {
    {
      std::lock_guard lock(mutex_);
      if (outcome_ == Outcome::kPending) outcome_ = outcome;
    }
    done_.notify_all();
  }

  [[nodiscard]] bool finished() const {
    std::lock_guard lock(mutex_);
    return outcome_ != Outcome::kPending;
  }

  // Waits for the end or an error.
  Outcome wait() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return outcome_ != Outcome::kPending; });
    return outcome_;
  }

 private:
  Streams streams_;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  Outcome outcome_ = Outcome::kPending;
};

// Ctrl-C (or a termination request) while a request runs: the request is cancelled and the
// process ends at once, as quitting the app does; what the stores committed stays, and the next
// start repairs the rest. The signals are blocked in every thread and taken by one waiting thread.
class InterruptWatch {
 public:
  explicit InterruptWatch(std::function<void()> on_interrupt) {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    sigaddset(&signals_, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &signals_, &previous_);
    thread_ = std::thread([this, on_interrupt = std::move(on_interrupt)] {
      for (;;) {
        int signal = 0;
        if (sigwait(&signals_, &signal) != 0) continue;
        if (signal == SIGUSR2) return;
        on_interrupt();
      }
    });
  }
  ~InterruptWatch() {
    pthread_kill(thread_.native_handle(), SIGUSR2);
    thread_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }

 private:
  sigset_t signals_{};
  sigset_t previous_{};
  std::thread thread_;
};

// Feeds the body to the request in chunks, then ends it. Stops early when the request no longer
// takes a body or has already been answered (a slow or endless input does not hold the exit).
void feed_body(LocalBridge& bridge, std::uint32_t id, std::FILE* source, const TerminalSink& sink) {
  const std::string id_text = std::to_string(id);
  const int fd = fileno(source);
  std::string chunk(kUploadChunk, '\0');
  while (!sink.finished()) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, 100);
    if (polled < 0 && errno != EINTR) break;
    if (polled <= 0) continue;
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!bridge.body(id_text, chunk.substr(0, static_cast<std::size_t>(n)))) break;
  }
  bridge.end(id);
}

void print_json(std::FILE* out, const boost::json::value& value) { fmt::print(out, "{}\n", json::write(value)); }

}  // namespace

int run_request_command(std::span<const std::string_view> args, const local::EnvLookup& env, const Streams& streams,
                        std::string_view usage) {
  auto parsed = parse_request_arguments(args);
  if (!parsed) return usage_error(streams, parsed.error(), usage);
  std::FILE* body_file = nullptr;
  if (auto* path = std::get_if<std::filesystem::path>(&parsed->body)) {
    body_file = std::fopen(path->c_str(), "rb");
    if (!body_file) return usage_error(streams, "cannot read " + path->string() + ": " + strerror(errno), usage);
  } else if (std::holds_alternative<StandardInput>(parsed->body)) {
    body_file = streams.in;
  }
  struct CloseFile {
    std::FILE* file;
    std::FILE* in;
    ~CloseFile() {
      if (file && file != in) std::fclose(file);
    }
  } close_file{body_file, streams.in};

  auto state = open_state(parsed->data_dir, env);
  if (!state) {
    fmt::print(streams.err, "ruk: {}\n", state.error());
    return kNotStarted;
  }
  LocalBridge bridge(**state);
  auto sink = std::make_shared<TerminalSink>(streams);
  std::mutex id_mutex;
  std::optional<std::uint32_t> id;
  InterruptWatch interrupts([&] {
    {
      std::lock_guard lock(id_mutex);
      if (id) bridge.cancel(*id);
    }
    std::fflush(streams.out);
    std::fflush(streams.err);
    std::_Exit(kInterrupted);
  });

  LocalRequest request{parsed->method, parsed->path, parsed->headers, body_file != nullptr};
  auto started = bridge.request(std::move(request), sink);
  if (!started) {
    fmt::print(streams.err, "ruk: {}\n", started.error());
    return started.error().starts_with(kNotStartedPrefix) ? kNotStarted : kFailed;
  }
  {
    std::lock_guard lock(id_mutex);
    id = *started;
  }
  if (body_file) feed_body(bridge, *started, body_file, *sink);
  return sink->wait() == TerminalSink::Outcome::kEnded ? kOk : kFailed;
}

int run_settings_command(std::span<const std::string_view> args, const local::EnvLookup& env, const Streams& streams,
                         std::string_view usage) {
  auto parsed = parse_common_arguments(args);
  if (!parsed) return usage_error(streams, parsed.error(), usage);
  std::optional<std::string> base_url;
  for (std::size_t i = 0; i < parsed->rest.size(); ++i) {
    const auto arg = parsed->rest[i];
    if (arg == "--base-url" && i + 1 < parsed->rest.size())
      base_url = std::string(parsed->rest[++i]);
    else if (arg.starts_with("--base-url="))
      base_url = std::string(arg.substr(11));
    else
      return usage_error(streams, "unknown settings argument '" + std::string(arg) + "'", usage);
  }
  auto state = open_state(parsed->data_dir, env);
  if (!state) return usage_error(streams, state.error(), usage);
  if (!base_url) {
    print_json(streams.out, to_json(provider_settings_view(**state)));
    return kOk;
  }
  auto view = local_settings_set(**state, ProviderSettings{"anthropic", *base_url});
  if (!view) {
    fmt::print(streams.err, "ruk: {}\n", view.error());
    return kFailed;
  }
  print_json(streams.out, to_json(*view));
  return kOk;
}

int run_key_command(std::span<const std::string_view> args, const local::EnvLookup& env, const Streams& streams,
                    std::string_view usage) {
  auto parsed = parse_common_arguments(args);
  if (!parsed) return usage_error(streams, parsed.error(), usage);
  if (parsed->rest.size() != 1 || (parsed->rest[0] != "set" && parsed->rest[0] != "remove"))
    return usage_error(streams, "key takes set or remove", usage);
  auto state = open_state(parsed->data_dir, env);
  if (!state) return usage_error(streams, state.error(), usage);
  std::optional<std::string> key;
  if (parsed->rest[0] == "set") {
    // From standard input, never the command line, which other users of the machine can see.
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, streams.in)) > 0;) text.append(buffer, n);
    key = std::move(text);
    explicit_bzero(buffer, sizeof buffer);
  }
  auto view = local_provider_key_set(**state, key);
  if (key) explicit_bzero(key->data(), key->size());
  if (!view) {
    fmt::print(streams.err, "ruk: {}\n", view.error());
    return kFailed;
  }
  print_json(streams.out, to_json(*view));
  return kOk;
}

int run_provider_command(std::span<const std::string_view> args, const local::EnvLookup& env, const Streams& streams,
                         std::string_view usage) {
  auto parsed = parse_common_arguments(args);
  if (!parsed) return usage_error(streams, parsed.error(), usage);
  if (parsed->rest.size() != 1 || parsed->rest[0] != "test") return usage_error(streams, "provider takes test", usage);
  auto state = open_state(parsed->data_dir, env);
  if (!state) return usage_error(streams, state.error(), usage);
  const auto answer = local_provider_test(**state);
  print_json(streams.out, answer);
  return answer.at("ok").as_bool() ? kOk : kFailed;
}

}  // namespace ruk::shell::cli
