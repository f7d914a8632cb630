#include "desktop/gtk/window_checker.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::window_check {

using foundation::Json;
using namespace std::chrono_literals;

std::variant<Json, std::string> Checker::run(const std::string& body) {
  struct Outcome {
    bool done = false;
    std::variant<Json, std::string> value = std::string("no answer");
  } outcome;
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
            WEBKIT_WEB_VIEW(source), result, &error);
        if (value == nullptr) {
          out->value = std::string(error != nullptr ? error->message : "no value");
          if (error != nullptr) g_error_free(error);
        } else {
          gchar* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          auto json = text != nullptr ? foundation::read_json(text)
                                      : foundation::Result<Json>(Json(nullptr));
          out->value = json ? std::variant<Json, std::string>(*json)
                            : std::variant<Json, std::string>(json.error().message);
          g_free(text);
          g_object_unref(value);
        }
        out->done = true;
      },
      &outcome);
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!outcome.done && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  return outcome.value;
}

bool Checker::wait_for(const std::string& expression) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    auto value = run("try { return Boolean(" + expression + "); } catch (e) { return false; }");
    if (std::holds_alternative<Json>(value) && std::get<Json>(value) == Json(true)) return true;
    pause(50ms);
  }
  return false;
}

bool Checker::wait_until(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    pause(50ms);
  }
  return false;
}

void Checker::pause(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
}

void Checker::expect(const std::string& name, bool passed, const std::string& detail) {
  if (passed) {
    std::printf("PASS %s\n", name.c_str());
  } else {
    std::printf("FAIL %s: %s\n", name.c_str(), detail.c_str());
    failed_ = true;
  }
  std::fflush(stdout);
}

void Checker::expect_value(const std::string& name, const std::string& body,
                           const Json& expected) {
  auto value = run(body);
  if (const auto* json = std::get_if<Json>(&value)) {
    expect(name, *json == expected,
           "got " + foundation::write_compact_json(*json) + ", expected " +
               foundation::write_compact_json(expected));
  } else {
    expect(name, false, "the page threw: " + std::get<std::string>(value));
  }
}

void Checker::press_key(unsigned keyval, unsigned modifiers) {
  GtkWidget* widget = GTK_WIDGET(view_);
  gtk_widget_grab_focus(widget);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  guint16 keycode = 0;
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                        &count) && count > 0) {
    keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  for (const GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
    event->key.send_event = FALSE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = modifiers;
    event->key.keyval = keyval;
    event->key.hardware_keycode = keycode;
    gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
  pause(30ms);
}

bool Checker::prefer_dark(bool dark) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark, nullptr);
  return wait_for(std::string(dark ? "" : "!") +
                  "matchMedia('(prefers-color-scheme: dark)').matches");
}

bool Checker::save_snapshot(const std::filesystem::path& file) {
  struct Outcome {
    bool done = false;
    bool saved = false;
    std::string path;
  } outcome{false, false, file.string()};
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* out = static_cast<Outcome*>(data);
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        if (surface != nullptr) {
          out->saved =
              cairo_surface_write_to_png(surface, out->path.c_str()) == CAIRO_STATUS_SUCCESS;
          cairo_surface_destroy(surface);
        }
        out->done = true;
      },
      &outcome);
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!outcome.done && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  return outcome.saved;
}

}  // namespace vask::window_check
