// The shell's state for the Local organisation, made once at start-up and shared by every command:
// where the data lives, the keyring, the table of bridged requests, the lock of the provider
// settings, the request-id counter, and the one running organisation, started once: the first
// successful start is kept for the life of the process, callers arriving during a start wait for
// it in arrival order, and a failed start leaves nothing behind, so the next caller tries again.
// Safe from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ruk/base/result.hpp"
#include "ruk/local/local_organisation.hpp"
#include "ruk/base/runtime/elastic_pool.hpp"
#include "ruk/shell/pending_requests.hpp"
#include "ruk/shell/secret_store.hpp"

namespace ruk::shell {

struct LocalPaths {
  std::filesystem::path data_dir;
  std::filesystem::path seed_dir;
  std::filesystem::path settings_file;  // data_dir / "settings.json"
};

[[nodiscard]] LocalPaths local_paths(std::filesystem::path data_dir, std::filesystem::path resource_dir);

// The start of the organisation (tests hand in their own environment and neighbours).
using OrganisationOpener =
    std::function<Result<std::shared_ptr<local::LocalOrganisation>, local::StartError>(local::LocalStartOptions)>;

class LocalState {
 public:
  LocalState(LocalPaths paths, std::shared_ptr<SecretStore> secrets, local::LocalStartOptions start_options = {},
             OrganisationOpener opener = local::open_local_organisation);
  ~LocalState();
  LocalState(const LocalState&) = delete;
  LocalState& operator=(const LocalState&) = delete;

  [[nodiscard]] const LocalPaths& paths() const { return paths_; }
  [[nodiscard]] SecretStore& secrets() const { return *secrets_; }
  [[nodiscard]] PendingRequests& pending() { return pending_; }
  [[nodiscard]] std::mutex& settings_lock() { return settings_lock_; }
  // The bridge's own executor, apart from the server's handler threads: a task that waits on an
  // upload, or on the organisation's start, holds its own thread, so no waiting task holds up another.
  [[nodiscard]] ElasticPool& executor() { return executor_; }
  // The current id, and the counter moved on by one (wrapping).
  [[nodiscard]] std::uint32_t take_request_id() { return next_request_id_.fetch_add(1); }

  // The running organisation, starting it when none is; the error reads "the Local organisation
  // didn't start: " and the failure with its causes.
  [[nodiscard]] Result<std::shared_ptr<local::LocalOrganisation>, std::string> ensure_local_started();
  // The organisation when it has started; never waits.
  [[nodiscard]] std::shared_ptr<local::LocalOrganisation> started() const;
  // Starts it on the bridge's executor; a failure is written as one line on standard error.
  void start_local_in_background();

  // Builds the model client from the settings and the keyring key, for the start and for changes.
  [[nodiscard]] std::shared_ptr<agent::ModelClient> build_model_client();

 private:
  LocalPaths paths_;
  std::shared_ptr<SecretStore> secrets_;
  local::LocalStartOptions start_options_;
  OrganisationOpener opener_;
  PendingRequests pending_;
  std::mutex settings_lock_;
  std::atomic<std::uint32_t> next_request_id_{0};

  // The one-time cell: the flag is read without a lock once set; starters queue by ticket.
  std::atomic<bool> started_{false};
  std::shared_ptr<local::LocalOrganisation> organisation_;
  std::mutex start_mutex_;
  std::condition_variable start_turn_;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ticket_ = 0;

  ElasticPool executor_{"bridge"};  // last: its threads finish before the rest goes
};

}  // namespace ruk::shell
