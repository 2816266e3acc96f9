// The commands `update_check` and `update_install` over the one pending update: a check builds an
// updater, asks it, and replaces what is pending with its outcome (a failed check changes
// nothing); an install takes the pending update out for good, downloads and verifies it, installs
// it and restarts the app. The lock is held only to replace or take the pending update, never
// across a check, a download or an install. Safe from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <boost/json/value.hpp>

#include "ruk/base/result.hpp"
#include "ruk/shell/updater/updater.hpp"

namespace ruk::shell::updater {

using UpdaterFactory = std::function<Result<std::shared_ptr<Updater>, std::string>()>;

inline constexpr std::string_view kNoPendingUpdate = "no update is waiting to be installed";

class UpdateCommands {
 public:
  // `restart` replaces the process with the installed program; it does not return when it works.
  UpdateCommands(UpdaterFactory factory, std::function<void()> restart)
      : factory_(std::move(factory)), restart_(std::move(restart)) {}

  // null, or {"version": V}.
  [[nodiscard]] Result<boost::json::value, std::string> update_check();
  // Never answers when the restart works.
  [[nodiscard]] Result<boost::json::value, std::string> update_install();

  // The version pending now, if any (for tests and the status of the app).
  [[nodiscard]] std::optional<std::string> pending_version() const;

 private:
  // The update as the updater that found it returned it, with that updater's settings.
  struct Pending {
    Update update;
    std::shared_ptr<Updater> updater;
  };

  UpdaterFactory factory_;
  std::function<void()> restart_;
  mutable std::mutex mutex_;
  std::optional<Pending> pending_;
};

}  // namespace ruk::shell::updater
