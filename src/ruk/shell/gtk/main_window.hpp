// The one window, "main": a GTK window holding the web view that shows the embedded front end
// under the "ruk" scheme, with the command bridge injected into the app's own pages only, the
// page's alert and confirm boxes as native dialogs, navigation kept to the app's own origin (other
// addresses the user opens go to the system's browser when the opener allows them), and the
// window's settings from the application context. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ruk/shell/app_context.hpp"
#include "ruk/shell/command_bridge.hpp"
#include "ruk/shell/desktop_plugins.hpp"
#include "ruk/shell/gtk/web_view_page.hpp"

namespace ruk::shell::gtk {

struct MainWindowParts {
  const AppContext* context = nullptr;
  std::string invoke_key;
  std::shared_ptr<AppCommands> commands;
  std::vector<std::shared_ptr<ShellPlugin>> plugins;
  std::shared_ptr<UrlOpener> opener;
  std::filesystem::path web_data_dir;  // the web view's storage (local storage, caches)
};

class MainWindow {
 public:
  // Builds the window and starts loading the page; the window is shown.
  MainWindow(GtkApplication* application, MainWindowParts parts);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Out of the minimised state and to the front with the keyboard focus.
  void present();
  [[nodiscard]] GtkWindow* window() const { return window_; }
  [[nodiscard]] WebKitWebView* web_view() const { return view_; }
  [[nodiscard]] std::shared_ptr<WebViewPage> page() const { return page_; }
  [[nodiscard]] bool alive() const { return window_ != nullptr; }

 private:
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                   gpointer self);
  static gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);

  void open_outside(const std::string& uri);

  MainWindowParts parts_;
  std::unique_ptr<CommandBridge> bridge_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::shared_ptr<WebViewPage> page_;
};

}  // namespace ruk::shell::gtk
