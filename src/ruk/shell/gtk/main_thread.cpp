#include "ruk/shell/gtk/main_thread.hpp"

#include <glib.h>

namespace ruk::shell::gtk {

void post_to_main(std::function<void()> work) {
  auto* owned = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      owned, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace ruk::shell::gtk
