// The window for real, under a virtual X server: it shows the embedded front end, the page's
// request travels through the bridge into the Local organisation and back, the page's security
// policy holds, and a message without the invoke key reaches no command. A screenshot of the
// window is saved beside the test's output.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cairo.h>

#include <boost/json.hpp>

#include <csignal>
#include <cstdlib>
#include <functional>

#include "ruk/base/json.hpp"
#include "ruk/shell/app_commands.hpp"
#include "ruk/shell/app_context.hpp"
#include "ruk/shell/assets/frontend_assets.hpp"
#include "ruk/shell/gtk/desktop_services.hpp"
#include "ruk/shell/gtk/main_window.hpp"
#include "shell/shell_test_support.hpp"

namespace ruk::shell::gtk {
namespace {

using testing::ShellWorld;

// Runs the main loop until `done` holds; false when a generous bound passed first.
bool spin_until(const std::function<bool()>& done, guint limit_seconds = 90) {
  bool expired = false;
  const guint timer = g_timeout_add_seconds(
      limit_seconds, [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  return !expired;
}

// Runs an async function body in the page; its answer as JSON, or the exception's text.
Result<boost::json::value, std::string> run_in_page(WebKitWebView* view, const std::string& body) {
  struct Outcome {
    bool done = false;
    Result<boost::json::value, std::string> answer = fail(std::string("no answer"));
  } outcome;
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (error) {
          out->answer = fail(std::string(error->message));
          g_error_free(error);
        } else {
          gchar* text = jsc_value_to_json(value, 0);
          auto parsed = json::parse(text ? text : "null");
          out->answer = parsed ? Result<boost::json::value, std::string>(*parsed) : fail(std::string("not JSON"));
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &outcome);
  if (!spin_until([&] { return outcome.done; })) return fail(std::string("the page did not answer"));
  return outcome.answer;
}

class NoOpener final : public UrlOpener {
 public:
  Result<void, std::string> open(const std::string&) override { return {}; }
};

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }

  void SetUp() override {
    context_ = std::make_unique<AppContext>(build_app_context(assets::frontend_assets()));
    MainWindowParts parts;
    parts.context = context_.get();
    parts.invoke_key = "0123456789abcdefghij";
    parts.commands = std::make_shared<AppCommands>(world_.local);
    parts.opener = std::make_shared<NoOpener>();
    parts.web_data_dir = world_.dir.path() / "webview";
    window_ = std::make_unique<MainWindow>(nullptr, std::move(parts));
    bool loaded = false;
    const gulong handler = g_signal_connect(window_->web_view(), "load-changed",
                                            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                                              if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                                            }),
                                            &loaded);
    ASSERT_TRUE(spin_until([&] { return loaded; })) << "the page did not load";
    g_signal_handler_disconnect(window_->web_view(), handler);
  }

  void TearDown() override { window_.reset(); }

  ShellWorld world_;
  std::unique_ptr<AppContext> context_;
  std::unique_ptr<MainWindow> window_;
};

// The page loads from the embedded assets, and one request goes to the organisation and back: an
// unserved API path answers 404 with the error body.
TEST_F(WindowTest, ShowsTheFrontEndAndAnswersThroughTheBridge) {
  auto frame = run_in_page(window_->web_view(), R"JS(
    const nav = document.getElementById("nav");
    if (!nav.children.length)
      await new Promise((resolve) => new MutationObserver((_, watch) => { watch.disconnect(); resolve(); })
        .observe(nav, { childList: true }));
    return { title: document.title, bridge: typeof window.ruk, nav: document.querySelectorAll("#nav a").length };
  )JS");
  ASSERT_TRUE(frame) << frame.error();
  EXPECT_EQ(frame->at("title"), "Status · Ruk");
  EXPECT_EQ(frame->at("bridge"), "object");
  EXPECT_GE(frame->at("nav").as_int64(), 2);

  auto answered = run_in_page(window_->web_view(), R"JS(
    const result = document.getElementById("request-result");
    const state = document.getElementById("organisation-state");
    const settled = (node, ready) => new Promise((resolve) => {
      if (ready()) return resolve();
      const watch = new MutationObserver(() => { if (ready()) { watch.disconnect(); resolve(); } });
      watch.observe(node, { attributes: true, childList: true, subtree: true, characterData: true });
    });
    await settled(state, () => !state.textContent.includes("Starting"));
    document.getElementById("request-path").value = "/v1/no-such-route";
    document.getElementById("request-send").click();
    await settled(result, () => result.dataset.status !== undefined);
    return { organisation: state.textContent, status: result.dataset.status,
             body: JSON.parse(document.getElementById("request-output").textContent) };
  )JS");
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(answered->at("organisation"), "Running");
  EXPECT_EQ(answered->at("status"), "404");
  EXPECT_EQ(answered->at("body").at("error").at("code"), "not_found");

  // The picture of the window, for a person to look at.
  bool shot = false;
  const char* artifacts = std::getenv("RUK_TEST_ARTIFACTS");
  const std::string png = std::string(artifacts ? artifacts : ".") + "/shell-window.png";
  struct Shot {
    bool* done;
    std::string path;
  } request{&shot, png};
  webkit_web_view_get_snapshot(
      window_->web_view(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Shot*>(data);
        if (cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          cairo_surface_write_to_png(surface, out->path.c_str());
          cairo_surface_destroy(surface);
        }
        *out->done = true;
      },
      &request);
  ASSERT_TRUE(spin_until([&] { return shot; }));
  EXPECT_TRUE(std::filesystem::exists(png)) << png;
}

// A message without the per-start key reaches no command; an inline script whose hash the page's
// policy does not list never runs, while the page's own theme script (whose hash it lists) does.
TEST_F(WindowTest, RefusesWhatThePageDidNotEarn) {
  auto refused = run_in_page(window_->web_view(), R"JS(
    try {
      await window.webkit.messageHandlers.ruk.postMessage(JSON.stringify({ key: "guess", cmd: "local_settings_get" }));
      return "answered";
    } catch (error) { return String(error.message ?? error); }
  )JS");
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(*refused, "the command does not carry the invoke key");

  auto inline_script = run_in_page(window_->web_view(), R"JS(
    const script = document.createElement("script");
    script.textContent = "window.injected = true;";
    document.body.append(script);
    await new Promise((resolve) => setTimeout(resolve, 0));
    return window.injected === true;
  )JS");
  ASSERT_TRUE(inline_script) << inline_script.error();
  EXPECT_EQ(*inline_script, false);

  auto unknown = run_in_page(window_->web_view(), R"JS(
    try { await window.ruk.invoke("update"); return "answered"; } catch (error) { return String(error); }
  )JS");
  ASSERT_TRUE(unknown) << unknown.error();
  EXPECT_EQ(*unknown, "command update not allowed");
}

// No notification service on the test's session bus: the notification is dropped, quietly.
TEST(Notifications, WithoutAServiceAreDropped) {
  LibnotifyNotifier notifier("Ruk");
  EXPECT_FALSE(notifier.show_now("Done", "The export is ready."));
  notifier.show("Done", "");  // and the asynchronous path neither fails nor blocks
}

// A second launch while the app runs (from elsewhere, with a deep link) leaves the first copy
// running and ends itself.
TEST(SingleInstance, ASecondLaunchHandsOverAndEnds) {
  const char* ruk = std::getenv("RUK_EXECUTABLE");
  ASSERT_NE(ruk, nullptr);
  store::testing::TempDir home;
  const std::string data = (home.path() / "data").string(), config = (home.path() / "config").string();
  gchar** env = g_get_environ();
  env = g_environ_setenv(env, "HOME", home.path().c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_DATA_HOME", data.c_str(), TRUE);
  env = g_environ_setenv(env, "XDG_CONFIG_HOME", config.c_str(), TRUE);

  bool appeared = false;
  const guint watch = g_bus_watch_name(G_BUS_TYPE_SESSION, "app.quenor.ruk", G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       [](GDBusConnection*, const gchar*, const gchar*, gpointer flag) {
                                         *static_cast<bool*>(flag) = true;
                                       },
                                       nullptr, &appeared, nullptr);
  gchar* first_argv[] = {const_cast<gchar*>(ruk), nullptr};
  GPid first = 0;
  GError* error = nullptr;
  ASSERT_TRUE(g_spawn_async(nullptr, first_argv, env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr, &first, &error))
      << (error ? error->message : "");
  bool first_ended = false;
  g_child_watch_add(first, [](GPid, gint, gpointer flag) { *static_cast<bool*>(flag) = true; }, &first_ended);
  ASSERT_TRUE(spin_until([&] { return appeared || first_ended; }));
  ASSERT_FALSE(first_ended) << "the first copy ended";

  gchar* second_argv[] = {const_cast<gchar*>(ruk), const_cast<gchar*>("app.quenor.ruk://open/status"), nullptr};
  gint status = -1;
  gchar* out = nullptr;
  gchar* err = nullptr;
  ASSERT_TRUE(g_spawn_sync(home.path().c_str(), second_argv, env, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err,
                           &status, &error));
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << err;
  g_free(out);
  g_free(err);
  EXPECT_FALSE(first_ended) << "the first copy is still running";

  kill(first, SIGTERM);
  EXPECT_TRUE(spin_until([&] { return first_ended; }));
  g_spawn_close_pid(first);
  g_bus_unwatch_name(watch);
  g_strfreev(env);
}

}  // namespace
}  // namespace ruk::shell::gtk
