#include "execution/apple_apps/standin/music_operations.hpp"

#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "execution/apple_apps/standin/answer_text.hpp"
#include "foundation/unicode_text.hpp"
#include "platform/session_bus.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

using platform::GErrorPtr;
using platform::GObjectPtr;
using platform::GVariantPtr;

constexpr std::string_view kPlayerPrefix = "org.mpris.MediaPlayer2.";
constexpr char kObjectPath[] = "/org/mpris/MediaPlayer2";
constexpr char kPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
constexpr char kTrackListInterface[] = "org.mpris.MediaPlayer2.TrackList";
constexpr int kCallLimitMs = 2000;
constexpr std::chrono::milliseconds kPollInterval{100};

struct Player {
  GObjectPtr<GDBusConnection> bus;
  std::string name;
};

GVariantPtr call(GDBusConnection* bus, const char* destination, const char* path,
                 const char* interface, const char* method, GVariant* parameters,
                 const GVariantType* reply_type) {
  GError* raw_error = nullptr;
  GVariantPtr reply(g_dbus_connection_call_sync(bus, destination, path, interface, method,
                                                parameters, reply_type, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                kCallLimitMs, nullptr, &raw_error));
  GErrorPtr error(raw_error);
  return reply;
}

// A property of the player's Player interface, or null.
GVariantPtr player_property(const Player& player, const char* property) {
  GVariantPtr reply = call(player.bus.get(), player.name.c_str(), kObjectPath,
                           "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", kPlayerInterface, property),
                           G_VARIANT_TYPE("(v)"));
  if (reply == nullptr) return nullptr;
  GVariant* value = nullptr;
  g_variant_get(reply.get(), "(v)", &value);
  return GVariantPtr(value);
}

std::string status_of(const Player& player) {
  GVariantPtr status = player_property(player, "PlaybackStatus");
  if (status == nullptr || !g_variant_is_of_type(status.get(), G_VARIANT_TYPE_STRING)) return "";
  return g_variant_get_string(status.get(), nullptr);
}

struct Track {
  std::string id, title, artist;
};

Track current_track(const Player& player) {
  Track track;
  GVariantPtr metadata = player_property(player, "Metadata");
  if (metadata == nullptr || !g_variant_is_of_type(metadata.get(), G_VARIANT_TYPE_VARDICT)) {
    return track;
  }
  const gchar* text = nullptr;
  if (g_variant_lookup(metadata.get(), "mpris:trackid", "&o", &text) ||
      g_variant_lookup(metadata.get(), "mpris:trackid", "&s", &text)) {
    track.id = text;
  }
  if (g_variant_lookup(metadata.get(), "xesam:title", "&s", &text)) track.title = text;
  GVariantPtr artists(
      g_variant_lookup_value(metadata.get(), "xesam:artist", G_VARIANT_TYPE_STRING_ARRAY));
  if (artists != nullptr) {
    gsize count = 0;
    const gchar** names = g_variant_get_strv(artists.get(), &count);
    for (gsize i = 0; i < count; ++i) {
      if (i > 0) track.artist += ", ";
      track.artist += names[i];
    }
    g_free(names);
  }
  return track;
}

// The playing player, else the first by name; a failure when there is none.
StandinResult<Player> find_player() {
  Player chosen{platform::connect_session_bus(), ""};
  if (chosen.bus == nullptr) {
    return standin_failure("music player unavailable", StandinExit::unavailable);
  }
  GVariantPtr listed = call(chosen.bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "ListNames", nullptr, G_VARIANT_TYPE("(as)"));
  std::vector<std::string> names;
  if (listed != nullptr) {
    GVariantIter* iterator = nullptr;
    const gchar* name = nullptr;
    g_variant_get(listed.get(), "(as)", &iterator);
    while (g_variant_iter_next(iterator, "&s", &name)) {
      if (std::string_view(name).starts_with(kPlayerPrefix)) names.emplace_back(name);
    }
    g_variant_iter_free(iterator);
  }
  if (names.empty()) return standin_failure("music player unavailable", StandinExit::unavailable);
  std::ranges::sort(names);
  chosen.name = names.front();
  for (const std::string& name : names) {
    const Player candidate{GObjectPtr<GDBusConnection>(
                               static_cast<GDBusConnection*>(g_object_ref(chosen.bus.get()))),
                           name};
    if (status_of(candidate) == "Playing") {
      chosen.name = name;
      break;
    }
  }
  return chosen;
}

// Polls `done` until it holds or the settle limit passes.
template <class Condition>
bool settles(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + kMusicSettleLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

}  // namespace

StandinResult<std::string> read_music() {
  auto player = find_player();
  if (!player) return std::unexpected(player.error());
  const Track track = current_track(*player);
  const std::string status = foundation::to_lower_full(status_of(*player));
  return join_rows({{status, track.id, track.title, track.artist}});
}

StandinResult<std::string> play_music(const contracts::resolved::MusicPlay& request) {
  // GLib aborts on an invalid object path, so the id is checked before it is one.
  if (!g_variant_is_object_path(request.persistent_id.c_str())) {
    return standin_failure("music track binding not unique");
  }
  auto player = find_player();
  if (!player) return std::unexpected(player.error());
  GDBusConnection* bus = player->bus.get();
  const char* name = player->name.c_str();
  GVariantPtr reply;
  if (current_track(*player).id == request.persistent_id) {
    reply = call(bus, name, kObjectPath, kPlayerInterface, "Play", nullptr, nullptr);
  } else {
    reply = call(bus, name, kObjectPath, kTrackListInterface, "GoTo",
                 g_variant_new("(o)", request.persistent_id.c_str()), nullptr);
  }
  if (reply == nullptr) return standin_failure("music track binding not unique");
  const bool playing = settles([&] {
    return current_track(*player).id == request.persistent_id && status_of(*player) == "Playing";
  });
  if (!playing) {
    return standin_failure(current_track(*player).id != request.persistent_id
                               ? "music track mismatch"
                               : "music play failed");
  }
  return write_answer(request.binding, request.persistent_id);
}

StandinResult<std::string> pause_music(const contracts::resolved::MusicPause& request) {
  auto player = find_player();
  if (!player) return std::unexpected(player.error());
  call(player->bus.get(), player->name.c_str(), kObjectPath, kPlayerInterface, "Pause", nullptr,
       nullptr);
  if (!settles([&] { return status_of(*player) != "Playing"; })) {
    return standin_failure("music pause failed");
  }
  return write_answer(request.binding, "paused");
}

}  // namespace vask::execution::apple_apps::standin
