// The desktop's services for the shell's plugins: notifications through libnotify (dropped quietly
// when no notification service answers; shown off the main thread, since the call waits on the
// session bus), addresses opened with the system's default handler, and the `.desktop` entry that
// makes the app the handler of its deep-link scheme. Safe from any thread.
#pragma once

#include <filesystem>
#include <string>

#include "ruk/base/runtime/elastic_pool.hpp"
#include "ruk/shell/desktop_plugins.hpp"

namespace ruk::shell::gtk {

class LibnotifyNotifier final : public Notifier {
 public:
  explicit LibnotifyNotifier(std::string app_name);
  ~LibnotifyNotifier() override;
  void show(const std::string& title, const std::string& body) override;
  // Shows one notification on the calling thread; false when it was dropped.
  bool show_now(const std::string& title, const std::string& body);

 private:
  bool ready_ = false;
  ElasticPool senders_{"notify"};
};

class GioUrlOpener final : public UrlOpener {
 public:
  Result<void, std::string> open(const std::string& url) override;
};

// The desktop entry of the app: its name, the executable with "%u", and the deep-link scheme as
// the MIME type "x-scheme-handler/app.quenor.ruk".
[[nodiscard]] std::string desktop_entry(const std::filesystem::path& executable);

// Writes the entry into `applications_dir` when it differs and makes it the scheme's default
// handler; an error text when that fails.
[[nodiscard]] Result<void, std::string> register_deep_link_handler(const std::filesystem::path& applications_dir,
                                                                   const std::filesystem::path& executable);

}  // namespace ruk::shell::gtk
