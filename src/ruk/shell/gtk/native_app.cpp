#include "ruk/shell/gtk/native_app.hpp"

#include <fmt/format.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include <boost/json.hpp>

#include "ruk/base/json.hpp"
#include "ruk/local/owner.hpp"
#include "ruk/shell/app_commands.hpp"
#include "ruk/shell/app_context.hpp"
#include "ruk/shell/data_directory.hpp"
#include "ruk/shell/dictation/dictation.hpp"
#include "ruk/shell/gtk/desktop_services.hpp"
#include "ruk/shell/gtk/gobject_ptr.hpp"
#include "ruk/shell/gtk/main_thread.hpp"
#include "ruk/shell/gtk/main_window.hpp"
#include "ruk/shell/invoke_key.hpp"
#include "ruk/shell/keyring_secret_store.hpp"
#include "ruk/shell/local_state.hpp"
#include "ruk/shell/updater/update_commands.hpp"

namespace ruk::shell::gtk {

namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void die(std::string_view message) {
  fmt::print(stderr, "ruk: {}\n", message);
  std::fflush(stderr);
  std::_Exit(1);
}

// Built on a thread of its own with an 8 MiB stack; the caller waits for it.
AppContext build_context_on_large_stack(const assets::AssetTableData& assets) {
  struct Job {
    const assets::AssetTableData* assets;
    std::optional<AppContext> context;
  } job{&assets, std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextStack);
  pthread_t thread;
  const int made = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* work = static_cast<Job*>(data);
        work->context.emplace(build_app_context(*work->assets));
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (made != 0) die("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  if (!job.context) {
    fmt::print(stderr, "ruk: the generated application context failed during creation\n");
    std::_Exit(101);
  }
  return std::move(*job.context);
}

std::filesystem::path own_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

std::filesystem::path applications_dir(const local::EnvLookup& env) {
  if (auto data = env("XDG_DATA_HOME"); data && !data->empty()) return std::filesystem::path(*data) / "applications";
  if (auto home = env("HOME"); home && !home->empty()) return std::filesystem::path(*home) / ".local/share/applications";
  return {};
}

// Everything the app holds for the life of the process.
struct App {
  std::string invoke_key{};
  AppContext context;
  std::filesystem::path executable{};
  std::shared_ptr<LocalState> local{};
  std::shared_ptr<updater::UpdateCommands> updates{};
  std::shared_ptr<AppCommands> commands{};
  std::shared_ptr<DeepLinks> deep_links = std::make_shared<DeepLinks>();
  std::vector<std::shared_ptr<ShellPlugin>> plugins{};
  std::shared_ptr<UrlOpener> opener = std::make_shared<GioUrlOpener>();
  std::filesystem::path web_data_dir{};
  std::unique_ptr<MainWindow> window{};
};

updater::UpdaterFactory updater_factory(const App& app) {
  updater::UpdaterConfig config;
  config.host = RUK_UPDATE_HOST;
  config.public_key = std::string(updater_public_key());
  config.current_version = app.context.version;
  config.target = app.executable;
  return [config]() -> Result<std::shared_ptr<updater::Updater>, std::string> {
    return RUK_TRY(updater::HttpsUpdater::build(config));
  };
}

// The setup: where the data lives, the shell's state, and the organisation's start.
Result<void, std::string> set_up(App& app) {
  const auto env = local::process_environment();
  auto data_dir = RUK_TRY(resolve_data_dir(std::nullopt, env));
  local::LocalStartOptions options;
  options.env = env;
  app.local = std::make_shared<LocalState>(local_paths(data_dir, data_dir.parent_path()),
                                           std::make_shared<KeyringSecretStore>(), std::move(options));
  app.web_data_dir = data_dir.parent_path() / "webview";
  app.updates = std::make_shared<updater::UpdateCommands>(updater_factory(app), [executable = app.executable] {
    // The new program takes the process over; the old one's state goes with it.
    const std::string path = executable.string();
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
  });
  app.commands = std::make_shared<AppCommands>(app.local, app.updates);
  app.plugins = {
      std::make_shared<NotificationPlugin>(std::make_shared<LibnotifyNotifier>(std::string(kProductName))),
      std::make_shared<dictation::DictationPlugin>(std::make_shared<dictation::NoSpeechBackend>(),
                                                   std::make_shared<GtkMainThread>()),
      std::make_shared<OpenerPlugin>(app.opener),
      std::make_shared<DeepLinkPlugin>(app.deep_links),
  };
  if (auto dir = applications_dir(env); !dir.empty() && !app.executable.empty()) {
    if (auto registered = register_deep_link_handler(dir, app.executable); !registered)
      fmt::print(stderr, "registering the deep-link handler failed: {}\n", registered.error());
  }
  app.local->start_local_in_background();
  return {};
}

void show_window(GtkApplication* application, App& app) {
  if (app.window && app.window->alive()) {
    app.window->present();
    return;
  }
  MainWindowParts parts;
  parts.context = &app.context;
  parts.invoke_key = app.invoke_key;
  parts.commands = app.commands;
  parts.plugins = app.plugins;
  parts.opener = app.opener;
  parts.web_data_dir = app.web_data_dir;
  app.window = std::make_unique<MainWindow>(application, std::move(parts));
}

}  // namespace

void run_native_app(int argc, char** argv, const assets::AssetTableData& assets) {
  // Lives until the process ends.
  auto* app = new App{.invoke_key = make_invoke_key(),
                      .context = build_context_on_large_stack(assets),
                      .executable = own_executable()};

  GtkApplication* application = gtk_application_new(app->context.bundle_identifier.c_str(), G_APPLICATION_HANDLES_OPEN);
  g_signal_connect(application, "startup", G_CALLBACK(+[](GApplication*, gpointer data) {
                     if (auto done = set_up(*static_cast<App*>(data)); !done)
                       die("the app's setup failed: " + done.error());
                   }),
                   app);
  g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication* self, gpointer data) {
                     show_window(GTK_APPLICATION(self), *static_cast<App*>(data));
                   }),
                   app);
  g_signal_connect(application, "open", G_CALLBACK(+[](GApplication* self, GFile** files, gint count, gchar*, gpointer data) {
                     auto& state = *static_cast<App*>(data);
                     std::vector<std::string> links;
                     for (gint i = 0; i < count; ++i) {
                       GCharPtr uri(g_file_get_uri(files[i]));
                       if (uri) links.emplace_back(uri.get());
                     }
                     show_window(GTK_APPLICATION(self), state);
                     if (state.deep_links->record(links)) {
                       boost::json::array detail;
                       for (const auto& link : state.deep_links->current()) detail.emplace_back(link);
                       state.window->page()->emit("deep-link", json::write(detail));
                     }
                   }),
                   app);
  // Only deep links reach the application; nothing else of the command line is read.
  std::vector<char*> arguments = {argv[0]};
  for (int i = 1; i < argc; ++i)
    if (is_deep_link(argv[i])) arguments.push_back(argv[i]);
  arguments.push_back(nullptr);
  const int status = g_application_run(G_APPLICATION(application), static_cast<int>(arguments.size() - 1), arguments.data());
  // Quitting ends the process: requests in flight and background work are abandoned where they
  // stand, and the next start repairs what they left.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

}  // namespace ruk::shell::gtk
