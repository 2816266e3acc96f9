// The small plugins of the window: notifications ("notification"), opening addresses in the
// system's browser ("opener", limited to HTTPS and loopback HTTP by the grant's scope), and the
// deep links the app was opened with ("deep-link"). The platform parts sit behind `Notifier` and
// `UrlOpener`. Safe from any thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ruk/shell/shell_plugin.hpp"

namespace ruk::shell {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows a desktop notification; with no notification service it is dropped quietly.
  virtual void show(const std::string& title, const std::string& body) = 0;
};

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  [[nodiscard]] virtual Result<void, std::string> open(const std::string& url) = 0;
};

// The app's deep links (app.quenor.ruk:...), the latest launch's last.
class DeepLinks {
 public:
  // Keeps the links of the app's scheme; answers whether there were any.
  bool record(const std::vector<std::string>& urls);
  [[nodiscard]] std::vector<std::string> current() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> current_;
};

// Whether the text is a link of the app's own scheme.
[[nodiscard]] bool is_deep_link(std::string_view url);

class NotificationPlugin final : public ShellPlugin {
 public:
  explicit NotificationPlugin(std::shared_ptr<Notifier> notifier) : notifier_(std::move(notifier)) {}
  std::string_view name() const override { return "notification"; }
  bool handle(PluginCall call) override;

 private:
  std::shared_ptr<Notifier> notifier_;
};

class OpenerPlugin final : public ShellPlugin {
 public:
  explicit OpenerPlugin(std::shared_ptr<UrlOpener> opener) : opener_(std::move(opener)) {}
  std::string_view name() const override { return "opener"; }
  bool handle(PluginCall call) override;

 private:
  std::shared_ptr<UrlOpener> opener_;
};

class DeepLinkPlugin final : public ShellPlugin {
 public:
  explicit DeepLinkPlugin(std::shared_ptr<DeepLinks> links) : links_(std::move(links)) {}
  std::string_view name() const override { return "deep-link"; }
  bool handle(PluginCall call) override;

 private:
  std::shared_ptr<DeepLinks> links_;
};

}  // namespace ruk::shell
