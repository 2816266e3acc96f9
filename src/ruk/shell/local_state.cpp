#include "ruk/shell/local_state.hpp"

#include <fmt/format.h>

#include <cstdio>

#include "ruk/local/provider_client.hpp"
#include "ruk/shell/provider_settings.hpp"

namespace ruk::shell {

LocalPaths local_paths(std::filesystem::path data_dir, std::filesystem::path resource_dir) {
  LocalPaths paths;
  paths.settings_file = data_dir / "settings.json";
  paths.data_dir = std::move(data_dir);
  paths.seed_dir = std::move(resource_dir) / "seed-packages";
  return paths;
}

LocalState::LocalState(LocalPaths paths, std::shared_ptr<SecretStore> secrets, local::LocalStartOptions start_options,
                       OrganisationOpener opener)
    : paths_(std::move(paths)),
      secrets_(std::move(secrets)),
      start_options_(std::move(start_options)),
      opener_(std::move(opener)) {}

LocalState::~LocalState() {
  // Requests still waiting on an upload stop waiting, so the executor's threads can finish.
  pending_.cancel_all();
}

std::shared_ptr<local::LocalOrganisation> LocalState::started() const {
  if (!started_.load(std::memory_order_acquire)) return nullptr;
  return organisation_;
}

Result<std::shared_ptr<local::LocalOrganisation>, std::string> LocalState::ensure_local_started() {
  if (auto running = started()) return running;

  std::unique_lock lock(start_mutex_);
  const std::uint64_t ticket = next_ticket_++;
  start_turn_.wait(lock, [&] { return serving_ticket_ == ticket; });
  auto pass_the_turn = [&] {
    ++serving_ticket_;
    start_turn_.notify_all();
  };
  if (started_.load(std::memory_order_acquire)) {
    pass_the_turn();
    return organisation_;
  }
  lock.unlock();  // the others wait for their turn, not on this lock

  auto options = start_options_;
  options.data_dir = paths_.data_dir;
  options.model_client = build_model_client();
  auto opened = opener_(std::move(options));

  lock.lock();
  if (opened) {
    organisation_ = std::move(*opened);
    started_.store(true, std::memory_order_release);
  }
  pass_the_turn();
  if (!opened) return fail("the Local organisation didn't start: " + opened.error().text());
  return organisation_;
}

void LocalState::start_local_in_background() {
  (void)executor_.post([this] {
    if (auto started = ensure_local_started(); !started) fmt::print(stderr, "{}\n", started.error());
  });
}

std::shared_ptr<agent::ModelClient> LocalState::build_model_client() {
  const ProviderSettings settings = read_provider_settings(paths_.settings_file);
  auto key = read_model_key(*secrets_, settings);
  if (!key) {
    fmt::print(stderr, "reading the model key failed: {}\n", key.error());
    return nullptr;
  }
  if (!*key) return nullptr;
  auto client = local::make_provider_client(std::move(**key), settings.base_url);
  if (!client) {
    fmt::print(stderr, "the model provider client failed: {}\n", client.error());
    return nullptr;
  }
  return *client;
}

}  // namespace ruk::shell
