// Ownership of GLib objects: a unique_ptr that drops its reference with g_object_unref, and one
// that frees with g_free. Not thread-safe beyond what the object itself allows.
#pragma once

#include <glib-object.h>

#include <memory>

namespace ruk::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace ruk::shell::gtk
