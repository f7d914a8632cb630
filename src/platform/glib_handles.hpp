// Owning handles for GLib objects and errors, shared by the stores built on GLib libraries
// (calendars, address books, mail). Only files compiled with GLib's headers include this.
#pragma once

#include <glib-object.h>

#include <memory>

namespace vask::platform {

template <class T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

struct GErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GVariantDeleter {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantDeleter>;

}  // namespace vask::platform
