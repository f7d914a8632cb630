// The music operations against an MPRIS player of the test's own on a private session bus
// (run_with_calendar_store.sh).
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "execution/apple_apps/standin/answer_rows.hpp"
#include "execution/apple_apps/standin/music_operations.hpp"
#include "support/calendar_store_fixture.hpp"

namespace vask::execution::apple_apps::standin {
namespace {

using testing::answer_rows;

constexpr char kInterfaces[] = R"(<node>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Play"/><method name="Pause"/>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="Metadata" type="a{sv}" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.TrackList">
    <method name="GoTo"><arg type="o" direction="in"/></method>
  </interface>
</node>)";

constexpr char kFirst[] = "/org/vask/track/1";
constexpr char kSecond[] = "/org/vask/track/2";

// An MPRIS player with two tracks, served on its own connection and thread. A player that never
// plays takes GoTo and Play but stays paused.
class TestPlayer {
 public:
  explicit TestPlayer(bool plays) : plays_(plays) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return started_; });
  }
  ~TestPlayer() {
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }
  bool owned() const { std::lock_guard lock(mutex_); return owned_; }

 private:
  void serve() {
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
    loop_ = g_main_loop_new(context_, FALSE);
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaces, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
          static_cast<TestPlayer*>(self)->call(method, parameters, invocation);
        },
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property,
           GError**, gpointer self) -> GVariant* {
          return static_cast<TestPlayer*>(self)->property(property);
        },
        nullptr, {}};
    guint owner = 0;
    if (bus != nullptr && node != nullptr) {
      for (int i = 0; i < 2; ++i) {
        g_dbus_connection_register_object(bus, "/org/mpris/MediaPlayer2", node->interfaces[i],
                                          &vtable, this, nullptr, nullptr);
      }
      owner = g_bus_own_name_on_connection(
          bus, "org.mpris.MediaPlayer2.vasktest", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<TestPlayer*>(self)->signal(true);
          },
          [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<TestPlayer*>(self)->signal(false);
          },
          this, nullptr);
    } else {
      signal(false);
    }
    g_main_loop_run(loop_);
    if (owner != 0) g_bus_unown_name(owner);
    if (node != nullptr) g_dbus_node_info_unref(node);
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

  void signal(bool owned) {
    std::lock_guard lock(mutex_);
    started_ = true;
    owned_ = owned;
    ready_.notify_all();
  }

  void call(std::string_view method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (method == "GoTo") {
      const gchar* track = nullptr;
      g_variant_get(parameters, "(&o)", &track);
      if (std::string_view(track) != kFirst && std::string_view(track) != kSecond) {
        g_dbus_method_invocation_return_dbus_error(invocation, "org.mpris.Error", "no track");
        return;
      }
      track_ = track;
    }
    if (method == "GoTo" || method == "Play") status_ = plays_ ? "Playing" : "Paused";
    if (method == "Pause") status_ = "Paused";
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GVariant* property(std::string_view name) {
    if (name == "PlaybackStatus") return g_variant_new_string(status_.c_str());
    GVariantBuilder metadata;
    g_variant_builder_init(&metadata, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&metadata, "{sv}", "mpris:trackid", g_variant_new_object_path(track_.c_str()));
    g_variant_builder_add(&metadata, "{sv}", "xesam:title",
                          g_variant_new_string(track_ == kFirst ? "Blue" : "Green"));
    const gchar* artists[] = {"Ann", "Bob", nullptr};
    g_variant_builder_add(&metadata, "{sv}", "xesam:artist", g_variant_new_strv(artists, -1));
    return g_variant_builder_end(&metadata);
  }

  const bool plays_;
  std::string track_ = kFirst;
  std::string status_ = "Stopped";
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  bool started_ = false;
  bool owned_ = false;
};

contracts::resolved::MusicPlay play(std::string id) {
  contracts::resolved::MusicPlay request;
  request.persistent_id = std::move(id);
  request.binding = "b-play";
  return request;
}

class MusicOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::in_calendar_store_harness())
        << "run through tests/support/run_with_calendar_store.sh";
  }
};

TEST_F(MusicOperations, ReadsPlaysATrackByIdAndPauses) {
  TestPlayer player(true);
  ASSERT_TRUE(player.owned());
  EXPECT_EQ(answer_rows(read_music().value()),
            (std::vector<std::vector<std::string>>{{"stopped", kFirst, "Blue", "Ann, Bob"}}));

  auto played = play_music(play(kSecond));
  ASSERT_TRUE(played) << played.error().line;
  EXPECT_EQ(testing::split_answer(*played, '\x1f'),
            (std::vector<std::string>{"ok", "b-play", kSecond}));
  EXPECT_EQ(answer_rows(read_music().value())[0][0], "playing");

  contracts::resolved::MusicPause pause;
  pause.binding = "b-pause";
  auto paused = pause_music(pause);
  ASSERT_TRUE(paused) << paused.error().line;
  EXPECT_EQ(testing::split_answer(*paused, '\x1f'),
            (std::vector<std::string>{"ok", "b-pause", "paused"}));
  EXPECT_EQ(answer_rows(read_music().value())[0][0], "paused");
}

TEST_F(MusicOperations, AnIdThatIsNoTrackOrAPlayerThatNeverPlaysFails) {
  {
    TestPlayer player(true);
    ASSERT_TRUE(player.owned());
    for (const char* id : {"not a path", "/org/vask/track/9", "/trailing/"}) {
      auto result = play_music(play(id));
      ASSERT_FALSE(result) << id;
      EXPECT_EQ(result.error().line, "music track binding not unique") << id;
    }
  }
  TestPlayer silent(false);
  ASSERT_TRUE(silent.owned());
  auto result = play_music(play(kSecond));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (StandinFailure{StandinExit::failed, "music play failed"}));
}

TEST_F(MusicOperations, WithNoPlayerTheOperationIsUnavailable) {
  EXPECT_EQ(read_music().error(),
            (StandinFailure{StandinExit::unavailable, "music player unavailable"}));
}

}  // namespace
}  // namespace vask::execution::apple_apps::standin
