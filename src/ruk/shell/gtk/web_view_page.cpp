#include "ruk/shell/gtk/web_view_page.hpp"

#include "ruk/base/tokens.hpp"
#include "ruk/shell/bridge_script.hpp"
#include "ruk/shell/gtk/main_thread.hpp"

namespace ruk::shell::gtk {

namespace {
constexpr int kMaxInFlight = 8;
}  // namespace

void WebViewPage::detach() {
  {
    std::lock_guard lock(mutex_);
    detached_ = true;
    view_ = nullptr;
  }
  room_.notify_all();
}

Result<void, std::string> WebViewPage::send_json(std::uint64_t channel, std::string json) {
  return send_script(channel_delivery_script(channel, false, json));
}

Result<void, std::string> WebViewPage::send_bytes(std::uint64_t channel, std::string bytes) {
  return send_script(channel_delivery_script(channel, true, base64_encode(bytes)));
}

void WebViewPage::emit(std::string_view event, std::string json) { (void)send_script(event_script(event, json)); }

Result<void, std::string> WebViewPage::send_script(std::string script) {
  {
    std::unique_lock lock(mutex_);
    // The main thread itself never waits: it is the one that makes room.
    if (!g_main_context_is_owner(g_main_context_default()))
      room_.wait(lock, [&] { return detached_ || in_flight_ < kMaxInFlight; });
    if (detached_) return fail(std::string("the page is gone"));
    ++in_flight_;
  }
  post_to_main([self = shared_from_this(), script = std::move(script)]() mutable { self->run(std::move(script)); });
  return {};
}

void WebViewPage::run(std::string script) {
  WebKitWebView* view = nullptr;
  {
    std::lock_guard lock(mutex_);
    view = view_;
  }
  if (!view) return finished();
  auto* keep = new std::shared_ptr<WebViewPage>(shared_from_this());
  webkit_web_view_evaluate_javascript(
      view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<WebViewPage>> self(static_cast<std::shared_ptr<WebViewPage>*>(data));
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error))
          g_object_unref(value);
        if (error) g_error_free(error);  // a page that went away drops the message
        (*self)->finished();
      },
      keep);
}

void WebViewPage::finished() {
  {
    std::lock_guard lock(mutex_);
    --in_flight_;
  }
  room_.notify_all();
}

}  // namespace ruk::shell::gtk
