// The notification capability against a notification server of the test's own on a private
// session bus (run_with_calendar_store.sh): what the server receives, and what each of its
// answers, its silence or its absence makes of the delivery.
#include "execution/apple_apps/runtime/notification/notification_delivery.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "foundation/digest.hpp"
#include "support/calendar_store_fixture.hpp"

namespace vask::execution::apple_apps::notification {
namespace {

constexpr char kInterface[] = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
  </interface>
</node>)";

// org.freedesktop.Notifications served on its own connection and thread.
class TestNotificationServer {
 public:
  enum class Answer { id, error, silence };

  explicit TestNotificationServer(Answer answer) : answer_(answer) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return owned_ || failed_; });
  }

  ~TestNotificationServer() {
    g_main_context_invoke(context_, [](gpointer loop) -> gboolean {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return G_SOURCE_REMOVE;
    }, loop_);
    thread_.join();
  }

  bool owned() const { return owned_; }
  std::string summary() const { std::lock_guard lock(mutex_); return summary_; }
  std::string body() const { std::lock_guard lock(mutex_); return body_; }
  std::string identifier() const { std::lock_guard lock(mutex_); return identifier_; }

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
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
           GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
          static_cast<TestNotificationServer*>(self)->notify(parameters, invocation);
        },
        nullptr, nullptr, {}};
    guint owner = 0;
    if (bus != nullptr && node != nullptr &&
        g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications",
                                          node->interfaces[0], &vtable, this, nullptr,
                                          nullptr) != 0) {
      owner = g_bus_own_name_on_connection(
          bus, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
          [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<TestNotificationServer*>(self)->signal(true);
          },
          [](GDBusConnection*, const gchar*, gpointer self) {
            static_cast<TestNotificationServer*>(self)->signal(false);
          },
          this, nullptr);
    } else {
      signal(false);
    }
    g_main_loop_run(loop_);
    if (owner != 0) g_bus_unown_name(owner);
    for (GDBusMethodInvocation* unanswered : unanswered_) g_object_unref(unanswered);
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
    (owned ? owned_ : failed_) = true;
    ready_.notify_all();
  }

  void notify(GVariant* parameters, GDBusMethodInvocation* invocation) {
    const gchar *summary = nullptr, *body = nullptr;
    GVariant* hints = nullptr;
    g_variant_get(parameters, "(&su&s&s&s^a&s@a{sv}i)", nullptr, nullptr, nullptr, &summary,
                  &body, nullptr, &hints, nullptr);
    const gchar* identifier = nullptr;
    g_variant_lookup(hints, "x-vask-zelk2-identifier", "&s", &identifier);
    {
      std::lock_guard lock(mutex_);
      summary_ = summary;
      body_ = body;
      identifier_ = identifier != nullptr ? identifier : "";
    }
    g_variant_unref(hints);
    switch (answer_) {
      case Answer::id:
        g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 42u));
        break;
      case Answer::error:
        g_dbus_method_invocation_return_dbus_error(
            invocation, "org.freedesktop.Notifications.Error.Refused", "refused");
        break;
      case Answer::silence:
        unanswered_.push_back(static_cast<GDBusMethodInvocation*>(g_object_ref(invocation)));
        break;
    }
  }

  const Answer answer_;
  std::thread thread_;
  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  std::vector<GDBusMethodInvocation*> unanswered_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  bool owned_ = false;
  bool failed_ = false;
  std::string summary_, body_, identifier_;
};

class NotificationDelivery : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test_support::in_calendar_store_harness())
        << "run through tests/support/run_with_calendar_store.sh";
  }
};

TEST_F(NotificationDelivery, TheServerGetsTheTitleTheSubtitleLineAndTheIdentifierHint) {
  TestNotificationServer server(TestNotificationServer::Answer::id);
  ASSERT_TRUE(server.owned());
  auto result = deliver_and_verify("Tea", std::string("Kitchen"), "The kettle boiled.", "b-1");
  ASSERT_TRUE(result) << result.error().code;
  EXPECT_EQ(server.summary(), "Tea");
  EXPECT_EQ(server.body(), "Kitchen\nThe kettle boiled.");
  EXPECT_EQ(server.identifier(), "vask-zelk2-b-1");
  EXPECT_EQ(*result, foundation::Json::parse(
                         R"({"backend":"user_notifications","verified":true,"binding":"b-1",)"
                         R"("nativeIdentifierSha256":")" +
                         foundation::sha256_hex("vask-zelk2-b-1") +
                         R"(","nativeOutcome":"delivered"})"));
}

TEST_F(NotificationDelivery, AnErrorReplyFailsAndSilenceIsAnUnknownOutcome) {
  {
    TestNotificationServer server(TestNotificationServer::Answer::error);
    ASSERT_TRUE(server.owned());
    auto refused = deliver_and_verify("T", std::nullopt, "B", "b-2");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), failure("notification_submission_failed"));
    EXPECT_EQ(server.body(), "B");
  }
  TestNotificationServer server(TestNotificationServer::Answer::silence);
  ASSERT_TRUE(server.owned());
  auto silent = deliver_and_verify("T", std::nullopt, "B", "b-3");
  ASSERT_FALSE(silent);
  EXPECT_EQ(silent.error(), failure_unknown("notification_submission_timeout"));
}

TEST_F(NotificationDelivery, WithNoServerTheFrameworkIsUnavailable) {
  auto no_server = deliver_and_verify("T", std::nullopt, "B", "b-4");
  ASSERT_FALSE(no_server);
  EXPECT_EQ(no_server.error(), failure("notification_framework_unavailable"));
}

}  // namespace
}  // namespace vask::execution::apple_apps::notification
