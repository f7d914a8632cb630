// The page's calls reach the dispatcher as the bound window, and their answers and the window's
// events come back through one outbox in the order they were emitted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/application.hpp"
#include "desktop/command.hpp"
#include "desktop/web_view_bridge.hpp"
#include "support/eventually.hpp"

namespace vask::desktop {
namespace {

using foundation::Json;
using test_support::eventually;

// Collects the outbox's messages as the host would, each time it is woken.
struct Page {
  std::shared_ptr<BridgeOutbox> outbox;
  std::mutex mutex;
  std::vector<Json> received;

  Page() : outbox(std::make_shared<BridgeOutbox>([this] { drain(); })) {}

  void drain() {
    std::lock_guard<std::mutex> lock(mutex);
    for (Json& message : outbox->take_all()) received.push_back(std::move(message));
  }

  std::vector<Json> snapshot() {
    std::lock_guard<std::mutex> lock(mutex);
    return received;
  }
};

class WebViewBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(application_.commands().add(
        command("whoami", Execution::synchronous).runs([this](const Invocation& call) -> Answer {
          ran_.fetch_add(1);
          call.app.emit(call.window, "probe:before-answer", Json{{"window", call.window}});
          return Json{{"window", call.window}};
        })));
    ASSERT_TRUE(application_.commands().add(
        command("outside", Execution::synchronous).runs([this](const Invocation&) -> Answer {
          ran_.fetch_add(1);
          return Json(nullptr);
        })));
    ASSERT_TRUE(application_.permissions().define("allow-probe", {"whoami"}));
    ASSERT_TRUE(application_.permissions().grant("main", "allow-probe"));
    ASSERT_TRUE(application_.windows().add("main", bridge_event_sink(page_.outbox)));
  }

  void call(const Json& message) {
    auto read = read_bridge_call(message);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    dispatch_bridge_call(application_, "main", std::move(*read), page_.outbox);
  }

  Application application_;
  Page page_;
  std::atomic<int> ran_{0};
};

TEST_F(WebViewBridgeTest, EventsOfACallArriveBeforeItsAnswerAndTheWindowIsTheBoundOne) {
  call(Json{{"id", "c1"}, {"command", "whoami"}, {"args", Json::object()}, {"window", "other"}});

  ASSERT_TRUE(eventually([&] { return page_.snapshot().size() == 2; }));
  EXPECT_EQ(page_.snapshot(),
            (std::vector<Json>{
                {{"kind", "event"}, {"event", "probe:before-answer"}, {"payload", {{"window", "main"}}}},
                {{"kind", "answer"}, {"id", "c1"}, {"ok", {{"window", "main"}}}}}));
}

TEST_F(WebViewBridgeTest, ACommandOutsideTheWindowsSetsIsRefusedAndItsBodyNeverRuns) {
  call(Json{{"id", "c2"}, {"command", "outside"}});

  ASSERT_TRUE(eventually([&] { return page_.snapshot().size() == 1; }));
  EXPECT_EQ(page_.snapshot().front(),
            (Json{{"kind", "answer"},
                  {"id", "c2"},
                  {"error", "command `outside` is not allowed for window `main`"}}));
  EXPECT_EQ(ran_.load(), 0);
}

TEST_F(WebViewBridgeTest, ManyCallsEachGetTheirOwnAnswerInOneOrderedStream) {
  for (int i = 0; i < 50; ++i) call(Json{{"id", "n" + std::to_string(i)}, {"command", "whoami"}});

  ASSERT_TRUE(eventually([&] { return page_.snapshot().size() == 100; }));
  std::vector<std::string> answered;
  const std::vector<Json> received = page_.snapshot();
  for (std::size_t i = 0; i < received.size(); ++i) {
    if (received[i]["kind"] != "answer") continue;
    // The call's event is already in the stream when its answer is.
    ASSERT_GT(i, 0u);
    answered.push_back(received[i]["id"].get<std::string>());
  }
  std::ranges::sort(answered);
  std::vector<std::string> expected;
  for (int i = 0; i < 50; ++i) expected.push_back("n" + std::to_string(i));
  std::ranges::sort(expected);
  EXPECT_EQ(answered, expected);
}

TEST(ReadBridgeCallTest, MalformedMessagesAreRefusedWithTheirCode) {
  const std::vector<Json> malformed = {
      Json("whoami"),
      Json::array({"c", "whoami"}),
      Json{{"command", "whoami"}},
      Json{{"id", ""}, {"command", "whoami"}},
      Json{{"id", std::string(129, 'x')}, {"command", "whoami"}},
      Json{{"id", 7}, {"command", "whoami"}},
      Json{{"id", "c"}},
      Json{{"id", "c"}, {"command", nullptr}},
      Json{{"id", "c"}, {"command", "whoami"}, {"args", "text"}},
      Json{{"id", "c"}, {"command", "whoami"}, {"args", Json::array()}},
  };
  for (const Json& message : malformed) {
    auto read = read_bridge_call(message);

    ASSERT_FALSE(read.has_value()) << message.dump();
    EXPECT_EQ(read.error().code, kBridgeMessageInvalid) << message.dump();
  }
}

TEST(ReadBridgeCallTest, ArgumentsDefaultToAnEmptyObject) {
  auto read = read_bridge_call(Json{{"id", std::string(128, 'x')}, {"command", "whoami"}});

  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->arguments, Json::object());
}

}  // namespace
}  // namespace vask::desktop
