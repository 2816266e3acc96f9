// The desktop app's main routine: makes the invoke key, builds the application context on a thread
// with an 8 MiB stack, and runs the GTK application "app.quenor.ruk" (one instance: a second
// launch brings the running window forward; deep links reach the running app). Its setup creates
// the shell's state and starts the Local organisation in the background; the window shows the
// embedded front end and dispatches the page's commands. Main thread; does not return: the
// process ends with the event loop, abandoning background work as quitting the app does.
#pragma once

#include "ruk/shell/assets/asset_table.hpp"

namespace ruk::shell::gtk {

[[noreturn]] void run_native_app(int argc, char** argv, const assets::AssetTableData& assets);

}  // namespace ruk::shell::gtk
