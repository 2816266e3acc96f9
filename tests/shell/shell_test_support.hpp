// Support for the shell's tests: a secret store kept in memory (with a switch that makes it
// fail), a scripted server behind the bridge, and a sink that records a request's answer and lets
// a test await its end.
#pragma once

#include <boost/json.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/store/temp_dir.hpp"
#include "ruk/base/json.hpp"
#include "ruk/shell/bridge_server.hpp"
#include "ruk/shell/local_bridge.hpp"
#include "ruk/shell/local_state.hpp"
#include "ruk/shell/secret_store.hpp"

namespace ruk::shell::testing {

using store::testing::TempDir;

class MemorySecretStore final : public SecretStore {
 public:
  bool failing = false;
  std::map<std::string, std::string, std::less<>> items;

  Result<std::optional<std::string>, std::string> get_secret(std::string_view account) override {
    std::lock_guard lock(mutex_);
    if (failing) return fail(std::string("no access to the keyring"));
    auto found = items.find(account);
    if (found == items.end()) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }
  Result<void, std::string> set_secret(std::string_view account, std::string_view value) override {
    std::lock_guard lock(mutex_);
    if (failing) return fail(std::string("no access to the keyring"));
    items.insert_or_assign(std::string(account), std::string(value));
    return {};
  }
  Result<void, std::string> delete_secret(std::string_view account) override {
    std::lock_guard lock(mutex_);
    if (failing) return fail(std::string("no access to the keyring"));
    if (auto found = items.find(account); found != items.end()) items.erase(found);
    return {};
  }

 private:
  std::mutex mutex_;
};

// Answers every request with the handler; records the requests it saw.
class ScriptedServer final : public BridgeServer {
 public:
  using Handler = std::function<api::Response(api::Request&)>;
  explicit ScriptedServer(Handler handler) : handler_(std::move(handler)) {}

  Result<std::string, api::ApiError> authorization(Instant) override { return std::string("Bearer owner-token"); }
  std::string web_view_origin() const override { return "ruk://localhost"; }
  api::Response handle(api::Request request) override {
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(request.headers);
    }
    return handler_(request);
  }
  std::vector<api::Headers> seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  Handler handler_;
  std::mutex mutex_;
  std::vector<api::Headers> seen_;
};

class RecordingSink final : public ResponseSink {
 public:
  Result<void, std::string> send_message(std::string json) override {
    record(std::move(json), false);
    return {};
  }
  Result<void, std::string> send_chunk(std::string bytes) override {
    record(std::move(bytes), true);
    return {};
  }

  struct Message {
    std::string text;
    bool chunk = false;
  };
  // Waits until `count` messages arrived (true) or a generous bound passed (false).
  bool await_messages(std::size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return messages_.size() >= count; });
  }
  // Waits for an end or error message.
  bool await_finish() {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(30), [&] {
      return !messages_.empty() && !messages_.back().chunk &&
             (messages_.back().text.starts_with(R"({"event":"end")") ||
              messages_.back().text.starts_with(R"({"event":"error")"));
    });
  }
  std::vector<Message> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::vector<std::size_t> chunk_sizes() {
    std::vector<std::size_t> out;
    for (const auto& m : messages())
      if (m.chunk) out.push_back(m.text.size());
    return out;
  }
  boost::json::object head() {
    for (const auto& m : messages())
      if (!m.chunk && m.text.starts_with(R"({"event":"head")")) return json::parse(m.text)->as_object();
    return {};
  }

 private:
  void record(std::string text, bool chunk) {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back({std::move(text), chunk});
    }
    arrived_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<Message> messages_;
};

// A shell state over a temporary data directory whose organisation is never started by default.
struct ShellWorld {
  TempDir dir;
  std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
  std::shared_ptr<LocalState> local;

  explicit ShellWorld(OrganisationOpener opener = nullptr) {
    local::LocalStartOptions options;
    options.env = [](std::string_view name) -> std::optional<std::string> {
      if (name == "USER") return std::string("ada");
      return std::nullopt;
    };
    if (!opener) opener = local::open_local_organisation;
    local = std::make_shared<LocalState>(local_paths(dir.path() / "local", dir.path()), secrets, std::move(options),
                                         std::move(opener));
  }
};

}  // namespace ruk::shell::testing
