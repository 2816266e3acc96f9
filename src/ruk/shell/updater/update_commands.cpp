#include "ruk/shell/updater/update_commands.hpp"

#include <boost/json.hpp>

namespace ruk::shell::updater {

Result<boost::json::value, std::string> UpdateCommands::update_check() {
  auto updater = RUK_TRY(factory_());
  auto found = RUK_TRY(updater->check());
  std::optional<Pending> next;
  if (found) next = Pending{std::move(*found), updater};
  boost::json::value answer = nullptr;
  if (next) answer = boost::json::object{{"version", next->update.version}};
  {
    std::lock_guard lock(mutex_);
    pending_ = std::move(next);
  }
  return answer;
}

Result<boost::json::value, std::string> UpdateCommands::update_install() {
  std::optional<Pending> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(pending_);
  }
  if (!taken) return fail(std::string(kNoPendingUpdate));
  auto file = RUK_TRY(taken->updater->download(taken->update));
  RUK_CHECK(taken->updater->install(file));
  restart_();
  return fail(std::string("the app could not restart itself"));
}

std::optional<std::string> UpdateCommands::pending_version() const {
  std::lock_guard lock(mutex_);
  if (!pending_) return std::nullopt;
  return pending_->update.version;
}

}  // namespace ruk::shell::updater
