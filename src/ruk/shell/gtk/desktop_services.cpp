#include "ruk/shell/gtk/desktop_services.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <libnotify/notify.h>

#include <fstream>
#include <sstream>

#include "ruk/shell/app_context.hpp"
#include "ruk/shell/gtk/gobject_ptr.hpp"

namespace ruk::shell::gtk {

namespace {

std::string error_text(GError* error) {
  std::string text = error && error->message ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// An Exec argument in double quotes: '"', '`', '$' and '\' take a backslash inside the quotes, every
// backslash is doubled again as the entry's string value, and '%' is written "%%".
std::string exec_argument(const std::string& path) {
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$') out += "\\\\";
    if (c == '\\') out += "\\\\\\";
    if (c == '%') out += '%';
    out += c;
  }
  return out + "\"";
}

}  // namespace

LibnotifyNotifier::LibnotifyNotifier(std::string app_name) { ready_ = notify_init(app_name.c_str()); }

LibnotifyNotifier::~LibnotifyNotifier() {
  senders_.shutdown();
  if (ready_) notify_uninit();
}

void LibnotifyNotifier::show(const std::string& title, const std::string& body) {
  (void)senders_.post([this, title, body] { (void)show_now(title, body); });
}

bool LibnotifyNotifier::show_now(const std::string& title, const std::string& body) {
  if (!ready_) return false;
  GObjectPtr<NotifyNotification> notification(
      notify_notification_new(title.c_str(), body.empty() ? nullptr : body.c_str(), std::string(kBundleIdentifier).c_str()));
  GError* error = nullptr;
  const bool shown = notify_notification_show(notification.get(), &error);
  if (error) g_error_free(error);  // no notification service: the notification is dropped
  return shown;
}

Result<void, std::string> GioUrlOpener::open(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return fail(error_text(error));
  return {};
}

std::string desktop_entry(const std::filesystem::path& executable) {
  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << kProductName << "\n"
        << "Comment=A private workspace for your files, conversations and AI agents\n"
        << "Exec=" << exec_argument(executable.string()) << " %u\n"
        << "Icon=" << kBundleIdentifier << "\n"
        << "Terminal=false\n"
        << "Categories=Office;\n"
        << "StartupWMClass=" << kBundleIdentifier << "\n"
        << "MimeType=x-scheme-handler/" << kBundleIdentifier << ";\n";
  return entry.str();
}

Result<void, std::string> register_deep_link_handler(const std::filesystem::path& applications_dir,
                                                     const std::filesystem::path& executable) {
  const std::string file_name = std::string(kBundleIdentifier) + ".desktop";
  const auto path = applications_dir / file_name;
  const std::string wanted = desktop_entry(executable);
  std::ifstream current(path);
  std::stringstream existing;
  existing << current.rdbuf();
  if (existing.str() != wanted) {
    std::error_code ec;
    std::filesystem::create_directories(applications_dir, ec);
    if (ec) return fail("creating " + applications_dir.string() + " failed: " + ec.message());
    std::ofstream out(path, std::ios::trunc);
    out << wanted;
    if (!out) return fail("writing " + path.string() + " failed");
  }
  GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new_from_filename(path.c_str()));
  if (!info) return fail(path.string() + " is not a valid desktop entry");
  const std::string type = "x-scheme-handler/" + std::string(kBundleIdentifier);
  GError* error = nullptr;
  if (!g_app_info_set_as_default_for_type(G_APP_INFO(info.get()), type.c_str(), &error)) return fail(error_text(error));
  return {};
}

}  // namespace ruk::shell::gtk
