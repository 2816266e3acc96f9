// Work posted to the GLib main loop of the default context (the thread that runs GTK): always run
// later, never inline, in the order posted. Work dropped unrun (the loop went away) is destroyed,
// which a waiting caller sees as a broken promise. Safe from any thread.
#pragma once

#include <functional>

#include "ruk/shell/dictation/dictation.hpp"

namespace ruk::shell::gtk {

// Posts the work to the main loop.
void post_to_main(std::function<void()> work);

class GtkMainThread final : public dictation::MainThread {
 public:
  bool post(std::function<void()> work) override {
    post_to_main(std::move(work));
    return true;
  }
};

}  // namespace ruk::shell::gtk
