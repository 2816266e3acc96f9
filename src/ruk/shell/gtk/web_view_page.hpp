// The page channel over the window's web view: channel messages and events become scripts run in
// the page, in the order they were sent. A sender off the main thread waits while 8 scripts are in
// flight, so a fast stream never piles up in memory; once the view is gone every send fails.
// Safe from any thread; the view itself is touched only on the main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "ruk/shell/page_channel.hpp"

namespace ruk::shell::gtk {

class WebViewPage final : public PageChannel, public std::enable_shared_from_this<WebViewPage> {
 public:
  explicit WebViewPage(WebKitWebView* view) : view_(view) {}  // main thread
  // Main thread: the view is going away.
  void detach();

  Result<void, std::string> send_json(std::uint64_t channel, std::string json) override;
  Result<void, std::string> send_bytes(std::uint64_t channel, std::string bytes) override;
  void emit(std::string_view event, std::string json) override;

 private:
  [[nodiscard]] Result<void, std::string> send_script(std::string script);
  void run(std::string script);  // main thread
  void finished();

  WebKitWebView* view_;  // main thread only; null once detached
  std::mutex mutex_;
  std::condition_variable room_;
  int in_flight_ = 0;
  bool detached_ = false;
};

}  // namespace ruk::shell::gtk
