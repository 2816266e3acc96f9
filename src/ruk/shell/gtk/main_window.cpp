#include "ruk/shell/gtk/main_window.hpp"

#include <libsoup/soup.h>

#include "ruk/base/json.hpp"
#include "ruk/shell/assets/asset_protocol.hpp"
#include "ruk/shell/bridge_script.hpp"
#include "ruk/shell/command_permissions.hpp"
#include "ruk/shell/gtk/gobject_ptr.hpp"
#include "ruk/shell/gtk/main_thread.hpp"

namespace ruk::shell::gtk {

namespace {

constexpr std::string_view kStartPage = "ruk://localhost/";

// The web view's storage, kept apart from the organisation's data.
WebKitWebContext* make_web_context(const std::filesystem::path& data_dir, const AppContext& context) {
  const std::string data = (data_dir / "data").string(), cache = (data_dir / "cache").string();
  GObjectPtr<WebKitWebsiteDataManager> manager(WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(), "base-cache-directory",
                   cache.c_str(), nullptr)));
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(manager.get());
  webkit_web_context_register_uri_scheme(web, std::string(kAssetScheme).c_str(),
                                         [](WebKitURISchemeRequest* request, gpointer data) {
                                           const auto* app = static_cast<const AppContext*>(data);
                                           auto served = assets::serve_asset(app->assets,
                                                                             webkit_uri_scheme_request_get_path(request));
                                           if (!served) {
                                             GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND,
                                                                                 served.error().c_str());
                                             webkit_uri_scheme_request_finish_error(request, error);
                                             g_error_free(error);
                                             return;
                                           }
                                           auto* body = new std::string(std::move(served->body));
                                           GBytes* bytes = g_bytes_new_with_free_func(
                                               body->data(), body->size(),
                                               [](gpointer owned) { delete static_cast<std::string*>(owned); }, body);
                                           GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
                                           const auto size = static_cast<gint64>(g_bytes_get_size(bytes));
                                           g_bytes_unref(bytes);
                                           GObjectPtr<WebKitURISchemeResponse> response(
                                               webkit_uri_scheme_response_new(stream.get(), size));
                                           webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
                                           webkit_uri_scheme_response_set_content_type(response.get(),
                                                                                       served->content_type.c_str());
                                           SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
                                           for (const auto& [name, value] : served->headers)
                                             soup_message_headers_append(headers, name.c_str(), value.c_str());
                                           webkit_uri_scheme_response_set_http_headers(response.get(), headers);
                                           webkit_uri_scheme_request_finish_with_response(request, response.get());
                                         },
                                         const_cast<AppContext*>(&context), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAssetScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAssetScheme).c_str());
  return web;
}

GdkPixbuf* icon_pixbuf(const WindowIcon& icon) {
  GBytes* bytes = g_bytes_new(icon.data(), icon.size());
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, kIconSize, kIconSize, kIconSize * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

}  // namespace

MainWindow::MainWindow(GtkApplication* application, MainWindowParts parts) : parts_(std::move(parts)) {
  const AppContext& context = *parts_.context;
  const WindowConfig& config = context.windows.front();

  window_ = application ? GTK_WINDOW(gtk_application_window_new(application)) : GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config.title.c_str());
  gtk_window_set_default_size(window_, config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &limits, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(window_, config.resizable);
  gtk_window_set_decorated(window_, config.decorations);
  GObjectPtr<GdkPixbuf> icon(icon_pixbuf(context.icon));
  gtk_window_set_icon(window_, icon.get());

  GObjectPtr<WebKitWebContext> web(make_web_context(parts_.web_data_dir, context));
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  const std::string allowed = std::string(kAssetOrigin) + "/*";
  const gchar* allow_list[] = {allowed.c_str(), nullptr};
  const std::string script = bridge_script(parts_.invoke_key);
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content.get(), user_script);
  webkit_user_script_unref(user_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content.get(), kMessageHandler.data(), nullptr);
  const std::string signal = "script-message-with-reply-received::" + std::string(kMessageHandler);
  g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(&MainWindow::on_message), this);

  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web.get(), "user-content-manager", content.get(), nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&MainWindow::on_decide_policy), this);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(&MainWindow::on_script_dialog), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(&MainWindow::on_destroy), this);

  page_ = std::make_shared<WebViewPage>(view_);
  bridge_ = std::make_unique<CommandBridge>(parts_.invoke_key, parts_.commands, parts_.plugins, page_);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, std::string(kStartPage).c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
}

MainWindow::~MainWindow() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void MainWindow::present() {
  if (!window_) return;
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

gboolean MainWindow::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (!self->alive()) return FALSE;
  GCharPtr text(jsc_value_to_string(message));
  const gchar* uri = webkit_web_view_get_uri(self->view_);
  MessageOrigin origin{uri ? uri : "", std::string(kMainWindow)};
  webkit_script_message_reply_ref(reply);
  auto* js = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
  self->bridge_->handle(text ? text.get() : "", origin, [reply, js](Result<boost::json::value, std::string> answer) {
    std::string json = answer ? json::write(*answer) : std::string();
    std::string error = answer ? std::string() : std::move(answer.error());
    const bool ok = answer.has_value();
    post_to_main([reply, js, ok, json = std::move(json), error = std::move(error)] {
      if (ok) {
        GObjectPtr<JSCValue> value(jsc_value_new_from_json(js, json.c_str()));
        webkit_script_message_reply_return_value(reply, value.get());
      } else {
        webkit_script_message_reply_return_error_message(reply, error.c_str());
      }
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    });
  });
  return TRUE;
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_local_content(uri)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // The window never leaves the app's own pages: what the user opens elsewhere goes to the
  // system's browser (clicks with Meta or Alt held are left alone).
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  if (webkit_navigation_action_is_user_gesture(action) && !(modifiers & (GDK_META_MASK | GDK_MOD1_MASK)))
    self->open_outside(uri);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void MainWindow::open_outside(const std::string& uri) {
  if (parts_.opener && opener_url_allowed(uri)) (void)parts_.opener->open(uri);
}

gboolean MainWindow::on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  const auto type = webkit_script_dialog_get_dialog_type(dialog);
  if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
  GtkWidget* box = gtk_message_dialog_new(self->window_, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO,
                                          confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
                                          webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(box), std::string(kProductName).c_str());
  webkit_script_dialog_ref(dialog);
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer owned) {
                     auto* answered = static_cast<WebKitScriptDialog*>(owned);
                     if (webkit_script_dialog_get_dialog_type(answered) == WEBKIT_SCRIPT_DIALOG_CONFIRM)
                       webkit_script_dialog_confirm_set_confirmed(answered, response == GTK_RESPONSE_OK);
                     webkit_script_dialog_close(answered);
                     webkit_script_dialog_unref(answered);
                     gtk_widget_destroy(GTK_WIDGET(shown));
                   }),
                   dialog);
  gtk_widget_show(box);
  return TRUE;
}

void MainWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<MainWindow*>(data);
  if (self->page_) self->page_->detach();
  self->window_ = nullptr;
  self->view_ = nullptr;
}

}  // namespace ruk::shell::gtk
