#include "turns/commands/turn_commands.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "data/store/conversation/conversation_activity.hpp"

#include "desktop/application.hpp"
#include "foundation/cancellation.hpp"
#include "foundation/pools.hpp"
#include "foundation/record.hpp"
#include "startup/startup_store.hpp"
#include "support/eventually.hpp"
#include "support/startup_fixtures.hpp"
#include "support/temp_dir.hpp"
#include "turns/commands/execute_chat_turn.hpp"
#include "turns/commands/queue_commands.hpp"
#include "turns/commands/queued_turn_event.hpp"
#include "turns/commands/turn_activity.hpp"
#include "turns/commands/turn_runtime.hpp"

namespace vask::turns::commands {
namespace {

using activity::ActivityFailureCategory;
using activity::ActivityState;
using foundation::Json;
using namespace std::chrono_literals;
using test_support::eventually;
using test_support::kHung;

// A turn runtime scripted by the prompt: "hold" waits until released, "fail" fails in
// synthesis, "cancel me" waits for cancellation, "steer me" answers with the first steering text,
// "throw" throws; anything else completes. A blank prompt is refused in preflight.
class ScriptedRuntime final : public TurnRuntime {
 public:
  SequentialTaskQueue& session_queue() override { return queue_; }

  std::expected<void, ChatTurnError> validate_request(
      const SubmitChatTurnRequest& request) const override {
    if (request.prompt.find_first_not_of(' ') == std::string::npos) {
      return std::unexpected(ChatTurnError::make("turn_prompt_invalid", "preflight",
                                                 request.turn_id, "prompt is invalid"));
    }
    return {};
  }

  std::expected<ChatTurnResult, ChatTurnError> submit_with_control(
      const startup::RuntimeSetupState&, SubmitChatTurnRequest request,
      ActiveTurnControl& control) override {
    ++running_;
    struct Leave {
      std::atomic<int>& running;
      ~Leave() { --running; }
    } leave{running_};
    max_running_ = std::max(max_running_.load(), running_.load());
    const std::string& prompt = request.prompt;
    if (prompt == "hold") {
      std::unique_lock<std::mutex> lock(mutex_);
      released_.wait_for(lock, kHung, [&] { return released_flag_; });
    }
    if (prompt == "fail") {
      return std::unexpected(ChatTurnError::make("turn_cloud_completion_failed", "synthesis",
                                                 request.turn_id, "the provider failed"));
    }
    if (prompt == "throw") throw std::runtime_error("runtime broke");
    if (prompt == "cancel me" && control.cancellation().wait_for(kHung)) {
      return std::unexpected(ChatTurnError::make("turn_cancelled", "execution", request.turn_id,
                                                 "the active turn was cancelled"));
    }
    std::string answer = "done";
    if (prompt == "steer me") {
      eventually([&] {
        auto text = control.next_steering_text();
        if (text) answer = *text;
        return text.has_value();
      });
    }
    ChatTurnResult result;
    result.turn_id = request.turn_id;
    result.user_message.session_id = request.session_id;
    result.user_message.content = prompt;
    result.decision.turn_id = request.turn_id;
    data::ChatMessageRecord reply;
    reply.session_id = request.session_id;
    reply.content = answer;
    result.assistant_message = reply;
    return result;
  }

  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_flag_ = true;
    }
    released_.notify_all();
  }

  int max_running() const { return max_running_; }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool released_flag_ = false;
  std::atomic<int> running_{0};
  std::atomic<int> max_running_{0};
  foundation::TaskPool pool_{1};
  SequentialTaskQueue queue_{pool_};  // destroyed first: its turns use everything above
};

// Activity records in memory, with a log of every change as "<turn> <state> [category]".
class MemoryActivities final : public TurnActivityStore {
 public:
  ActivityResult begin_chat_activity(std::string_view turn_id,
                                     std::string_view session_id) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto [entry, created] = records_.try_emplace(std::string(turn_id));
    if (created) {
      entry->second.session_id = std::string(session_id);
      entry->second.state = ActivityState::queued;
      log_.push_back(std::string(turn_id) + " queued");
    } else if (entry->second.session_id != session_id) {
      return std::unexpected(data::NativeDataError::make(
          "activity_identity_conflict", "chat activity is bound to a different session"));
    }
    return entry->second;
  }

  ActivityResult transition_chat_activity(std::string_view turn_id, std::string_view,
                                          ActivityState target,
                                          std::optional<ActivityFailureCategory> category) override {
    std::lock_guard<std::mutex> lock(mutex_);
    auto& record = records_.at(std::string(turn_id));
    record.state = target;
    record.failure_category = category;
    std::string line = std::string(turn_id) + " " + std::string(foundation::enum_text(target));
    if (category) line += " " + std::string(foundation::enum_text(*category));
    log_.push_back(line);
    return record;
  }

  ActivityResult complete_chat_activity_from_persisted_turn(std::string_view turn_id,
                                                            std::string_view session_id) override {
    return transition_chat_activity(turn_id, session_id, ActivityState::completed, std::nullopt);
  }

  void mark_completed(const std::string& turn_id, const std::string& session_id) {
    std::lock_guard<std::mutex> lock(mutex_);
    records_[turn_id].session_id = session_id;
    records_[turn_id].state = ActivityState::completed;
  }

  std::vector<std::string> log() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, activity::ActivityRecord> records_;
  std::vector<std::string> log_;
};

class NoProviders final : public credentials::ProviderDirectory {
 public:
  std::optional<credentials::BuiltInProviderEntry> built_in_provider(
      std::string_view) const override {
    return std::nullopt;
  }
};

// One application with the turn commands, a scripted runtime, in-memory activities, a completed
// setup journey and a main window whose events are recorded.
class TurnCommandsTest : public ::testing::Test {
 protected:
  TurnCommandsTest() {
    EXPECT_TRUE(test_support::write_completed_setup_state(root_.path()));
    EXPECT_TRUE(register_turn_commands(app_.commands()));
    EXPECT_TRUE(register_queue_commands(app_.commands()));
    EXPECT_TRUE(app_.permissions().define(
        "turns", {"queue_turn", "submit_chat_turn", "clear_queue", "cancel_active_turn",
                  "steer_active_turn"}));
    EXPECT_TRUE(app_.permissions().grant("main", "turns"));
    // The sink shares the log, so a turn thread that ends after the test still has it.
    EXPECT_TRUE(app_.windows().add("main", [log = events_](std::string_view event,
                                                          const Json& payload) {
      std::lock_guard<std::mutex> lock(log->mutex);
      log->events.push_back(Json{{"event", std::string(event)}, {"payload", payload}});
    }));
    EXPECT_TRUE(app_.handle().manage<TurnRuntime>(runtime_));
    EXPECT_TRUE(app_.handle().manage<TurnActivityStore>(activities_));
    EXPECT_TRUE(app_.handle().manage(startup_));
  }

  ~TurnCommandsTest() override {
    runtime_->release();
    app_.shutdown();
  }

  desktop::Answer call(const char* command, Json arguments) {
    return app_.invoke("main", command, std::move(arguments));
  }

  desktop::Answer queue(const char* session, const char* message) {
    return call("queue_turn", Json{{"sessionId", session}, {"message", message}});
  }

  std::vector<Json> events() {
    std::lock_guard<std::mutex> lock(events_->mutex);
    return events_->events;
  }

  Json submit_request(const std::string& session, const std::string& turn,
                      const std::string& prompt) {
    return Json{{"request", Json{{"operationId", "operation_" + turn},
                                 {"turnId", turn},
                                 {"sessionId", session},
                                 {"prompt", prompt}}}};
  }

  test_support::TempDir root_;
  std::shared_ptr<ScriptedRuntime> runtime_ = std::make_shared<ScriptedRuntime>();
  std::shared_ptr<MemoryActivities> activities_ = std::make_shared<MemoryActivities>();
  std::shared_ptr<startup::StartupStore> startup_ =
      std::make_shared<startup::StartupStore>(root_.path(), std::make_shared<NoProviders>());
  struct EventLog {
    std::mutex mutex;
    std::vector<Json> events;
  };
  std::shared_ptr<EventLog> events_ = std::make_shared<EventLog>();
  desktop::Application app_;
};

TEST_F(TurnCommandsTest, QueuedTurnsAnswerPositionsAndFinishInOrder) {
  std::vector<std::string> turn_ids;
  const char* messages[] = {"hold", "second", "third"};
  for (std::uint64_t expected = 1; expected <= 3; ++expected) {
    auto receipt = queue("chat_1", messages[expected - 1]);
    ASSERT_TRUE(receipt) << receipt.error();
    EXPECT_EQ(receipt->at("schemaVersion"), 1);
    EXPECT_EQ(receipt->at("sessionId"), "chat_1");
    EXPECT_EQ(receipt->at("position"), expected);
    turn_ids.push_back(receipt->at("turnId").get<std::string>());
    EXPECT_TRUE(turn_ids.back().starts_with("turn_q_"));
  }
  runtime_->release();
  ASSERT_TRUE(eventually([&] { return events().size() == 3; }));
  std::this_thread::sleep_for(20ms);
  const auto finished = events();
  ASSERT_EQ(finished.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(finished[i].at("event"), kQueuedTurnFinishedEvent);
    EXPECT_EQ(finished[i].at("payload").at("status"), "completed");
    EXPECT_EQ(finished[i].at("payload").at("turnId"), turn_ids[i]);
  }
  EXPECT_EQ(runtime_->max_running(), 1);
  const auto log = activities_->log();
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4),
            (std::vector<std::string>{turn_ids[0] + " queued", turn_ids[0] + " routing",
                                      turn_ids[0] + " verifying", turn_ids[0] + " completed"}));
}

TEST_F(TurnCommandsTest, SubmittingWhileAQueuedTurnRunsIsRefusedWithoutActivity) {
  ASSERT_TRUE(queue("chat_1", "hold"));
  ASSERT_TRUE(eventually([&] { return !activities_->log().empty(); }));
  auto refused = call("submit_chat_turn", submit_request("chat_1", "turn_s", "hi"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().at("code"), "turn_already_active");
  EXPECT_EQ(refused.error().at("stage"), "queue");
  EXPECT_EQ(refused.error().at("turnId"), "turn_s");
  for (const std::string& line : activities_->log()) EXPECT_FALSE(line.starts_with("turn_s"));
}

TEST_F(TurnCommandsTest, SubmittedTurnAnswersWithItsResult) {
  auto answered = call("submit_chat_turn", submit_request("chat_new", "turn_s", "hi"));
  ASSERT_TRUE(answered) << answered.error();
  EXPECT_EQ(answered->at("turnId"), "turn_s");
  EXPECT_EQ(answered->at("replayed"), false);
  EXPECT_EQ(activities_->log(), (std::vector<std::string>{"turn_s queued", "turn_s routing",
                                                          "turn_s verifying", "turn_s completed"}));

  auto failed = call("submit_chat_turn", submit_request("chat_new", "turn_f", "fail"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().at("code"), "turn_cloud_completion_failed");
  EXPECT_EQ(activities_->log().back(), "turn_f failed cloud_service");

  auto thrown = call("submit_chat_turn", submit_request("chat_new", "turn_t", "throw"));
  ASSERT_FALSE(thrown);
  EXPECT_EQ(thrown.error().at("code"), "turn_runtime_join_failed");
  EXPECT_EQ(thrown.error().at("stage"), "runtime");
  EXPECT_EQ(activities_->log().back(), "turn_t failed native_execution");
  EXPECT_TRUE(call("submit_chat_turn", submit_request("chat_new", "turn_u", "hi")))
      << "the slot was released";
}

TEST_F(TurnCommandsTest, LongSubmittedTurnsLeaveThePoolToOtherCommands) {
  ASSERT_TRUE(app_.commands().add(
      desktop::command("ping", desktop::Execution::asynchronous)
          .runs([](const desktop::Invocation&) -> desktop::Answer { return Json("pong"); })));
  ASSERT_TRUE(app_.permissions().define("probe", {"ping"}));
  ASSERT_TRUE(app_.permissions().grant("main", "probe"));

  // More held turns than the task pool has threads.
  const std::size_t turns = foundation::TaskPool::default_thread_count() + 2;
  std::mutex mutex;
  std::vector<desktop::Answer> answers;
  for (std::size_t i = 0; i < turns; ++i) {
    const std::string n = std::to_string(i);
    app_.invoke_async("main", "submit_chat_turn", submit_request("chat_" + n, "turn_" + n, "hold"),
                      [&](desktop::Answer answer) {
                        std::lock_guard<std::mutex> lock(mutex);
                        answers.push_back(std::move(answer));
                      });
  }
  ASSERT_TRUE(eventually([&] { return activities_->log().size() == 2 * turns; }));

  EXPECT_EQ(call("ping", Json::object()), desktop::Answer(Json("pong")));
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(answers.empty()) << "a held turn answered early";
  }
  runtime_->release();
  ASSERT_TRUE(eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return answers.size() == turns;
  }));
  std::lock_guard<std::mutex> lock(mutex);
  for (const desktop::Answer& answer : answers) EXPECT_TRUE(answer) << answer.error();
}

TEST_F(TurnCommandsTest, ClearedTurnsNeverRunAndGetNoEvent) {
  ASSERT_TRUE(queue("chat_1", "hold"));
  ASSERT_TRUE(eventually([&] { return !activities_->log().empty(); }));
  ASSERT_TRUE(queue("chat_1", "second"));
  ASSERT_TRUE(queue("chat_1", "third"));
  auto cleared = call("clear_queue", Json{{"sessionId", "chat_1"}});
  ASSERT_TRUE(cleared);
  EXPECT_EQ(cleared->at("cleared"), 2);
  runtime_->release();
  ASSERT_TRUE(eventually([&] { return events().size() == 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(events().size(), 1u);
  EXPECT_EQ(activities_->log().size(), 4u);
}

TEST_F(TurnCommandsTest, CancellingEndsTheRunningTurnAndSteeringReachesIt) {
  ASSERT_TRUE(queue("chat_1", "cancel me"));
  ASSERT_TRUE(eventually([&] { return activities_->log().size() == 2; }));
  auto cancelled = call("cancel_active_turn", Json{{"sessionId", "chat_1"}});
  ASSERT_TRUE(cancelled) << cancelled.error();
  ASSERT_TRUE(eventually([&] { return events().size() == 1; }));
  const Json failed = events()[0].at("payload");
  EXPECT_EQ(failed.at("status"), "failed");
  EXPECT_EQ(failed.at("prompt"), "cancel me");
  EXPECT_EQ(failed.at("explicitTagBinding"), nullptr);
  EXPECT_EQ(failed.at("error").at("code"), "turn_cancelled");

  ASSERT_TRUE(queue("chat_2", "steer me"));
  ASSERT_TRUE(eventually([&] {
    return static_cast<bool>(
        call("steer_active_turn", Json{{"sessionId", "chat_2"}, {"steerText", " go left "}}));
  }));
  ASSERT_TRUE(eventually([&] { return events().size() == 2; }));
  EXPECT_EQ(events()[1].at("payload").at("result").at("assistantMessage").at("content"), "go left");
}

TEST_F(TurnCommandsTest, PreflightAndArgumentRefusals) {
  auto blank = queue("chat_1", "   ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().at("code"), "turn_prompt_invalid");
  EXPECT_EQ(blank.error().at("stage"), "preflight");

  auto padded = queue(" chat_1", "hi");
  ASSERT_FALSE(padded);
  EXPECT_EQ(padded.error().at("code"), "turn_queue_session_invalid");
  EXPECT_EQ(padded.error().at("stage"), "queue");

  auto binding = call("queue_turn", Json{{"sessionId", "chat_1"}, {"message", "hi"},
                                         {"explicitTagBinding", "notes"}});
  ASSERT_FALSE(binding);
  EXPECT_TRUE(binding.error().is_string());

  Json extra = submit_request("chat_1", "turn_s", "hi");
  extra["request"]["quickLauncher"] = Json{{"clipboardChangeCount", 1}, {"other", 2}};
  auto refused = call("submit_chat_turn", extra);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().is_string());
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(events().empty());
  EXPECT_TRUE(activities_->log().empty());
}

TEST(ExecuteChatTurnTest, SetupFailureAndCompletedReplay) {
  test_support::TempDir root;
  {
    std::ofstream broken(root.path() / startup::kStartupStateFileName);
    broken << "{not json";
  }
  const startup::StartupStore unreadable(root.path(), std::make_shared<NoProviders>());
  ScriptedRuntime runtime;
  MemoryActivities activities;
  SubmitChatTurnRequest request;
  request.turn_id = "turn_1";
  request.session_id = "chat_1";
  request.prompt = "hi";
  auto control = runtime.session_queue().register_active_turn("chat_1", "turn_1");
  ASSERT_TRUE(control);
  auto outcome = execute_chat_turn_owned(runtime, activities, unreadable, request,
                                         std::move(*control));
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_setup_state_unavailable");
  EXPECT_EQ(outcome.error().stage, "preflight");
  EXPECT_EQ(activities.log().back(), "turn_1 failed setup");

  test_support::TempDir ready_root;
  ASSERT_TRUE(test_support::write_completed_setup_state(ready_root.path()));
  const startup::StartupStore ready(ready_root.path(), std::make_shared<NoProviders>());
  activities.mark_completed("turn_2", "chat_1");
  request.turn_id = "turn_2";
  auto replay_control = runtime.session_queue().register_active_turn("chat_9", "turn_2");
  ASSERT_TRUE(replay_control);
  auto replayed = execute_chat_turn_owned(runtime, activities, ready, request,
                                          std::move(*replay_control));
  ASSERT_TRUE(replayed);
  for (const std::string& line : activities.log()) EXPECT_FALSE(line.starts_with("turn_2"));

  request.turn_id = "turn_2";
  request.session_id = "chat_other";
  auto conflict_control = runtime.session_queue().register_active_turn("chat_8", "turn_2");
  ASSERT_TRUE(conflict_control);
  auto conflict = execute_chat_turn_owned(runtime, activities, ready, request,
                                          std::move(*conflict_control));
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, "activity_identity_conflict");
  EXPECT_EQ(conflict.error().stage, "activity");
}

// Whoever waits for a turn's answer may shut the application down at once: by then the turn's
// thread must hold nothing of it, or the runtime and its store would be torn down on that thread.
TEST(ExecuteChatTurnTest, TheTurnThreadLetsGoOfTheApplicationBeforeItAnswers) {
  test_support::TempDir root;
  ASSERT_TRUE(test_support::write_completed_setup_state(root.path()));
  auto runtime = std::make_shared<ScriptedRuntime>();
  auto activities = std::make_shared<MemoryActivities>();
  auto startup = std::make_shared<const startup::StartupStore>(root.path(),
                                                               std::make_shared<NoProviders>());
  const std::weak_ptr<TurnRuntime> weak_runtime = runtime;
  const std::weak_ptr<TurnActivityStore> weak_activities = activities;
  const std::weak_ptr<const startup::StartupStore> weak_startup = startup;
  SubmitChatTurnRequest request;
  request.turn_id = "turn_1";
  request.session_id = "chat_1";
  request.prompt = "hi";
  std::promise<bool> released;
  start_chat_turn_owned(std::move(runtime), std::move(activities), std::move(startup),
                        std::move(request), [&](TurnOutcome outcome) {
                          EXPECT_TRUE(outcome.has_value());
                          released.set_value(weak_runtime.expired() &&
                                             weak_activities.expired() && weak_startup.expired());
                        });
  auto answered = released.get_future();
  ASSERT_EQ(answered.wait_for(kHung), std::future_status::ready);
  EXPECT_TRUE(answered.get());
}

// An application whose main window may call `command`, over a scripted runtime, with weak
// handles on the application and its startup store to show that shut-down released them.
struct TurnCommandApplication {
  explicit TurnCommandApplication(std::string_view command) {
    EXPECT_TRUE(test_support::write_completed_setup_state(root.path()));
    auto startup = std::make_shared<startup::StartupStore>(root.path(),
                                                           std::make_shared<NoProviders>());
    weak_startup = startup;
    EXPECT_TRUE(register_turn_commands(app->commands()));
    EXPECT_TRUE(app->permissions().define("turns", {std::string(command)}));
    EXPECT_TRUE(app->permissions().grant("main", "turns"));
    EXPECT_TRUE(app->windows().add("main", [](std::string_view, const Json&) {}));
    EXPECT_TRUE(app->handle().manage<TurnRuntime>(runtime));
    EXPECT_TRUE(app->handle().manage<TurnActivityStore>(activities));
    EXPECT_TRUE(app->handle().manage(std::move(startup)));
  }

  test_support::TempDir root;
  std::shared_ptr<ScriptedRuntime> runtime = std::make_shared<ScriptedRuntime>();
  std::shared_ptr<MemoryActivities> activities = std::make_shared<MemoryActivities>();
  std::weak_ptr<startup::StartupStore> weak_startup;
  std::optional<desktop::Application> app{std::in_place};
  desktop::WeakAppHandle weak_app = app->handle().weak();
};

// At shut-down the queue is closed before the application is released: closing waits for the
// queued turn's thread, which must by then have let go of the application, so that the
// application and its stores are torn down on the closing thread.
TEST(QueueTurnCommandTest, AQueuedTurnLetsGoOfTheApplicationBeforeTheQueueCloses) {
  TurnCommandApplication fixture("queue_turn");
  auto& [root, runtime, activities, weak_startup, app, weak_app] = fixture;

  ASSERT_TRUE(app->invoke("main", "queue_turn",
                          Json{{"sessionId", "chat_1"}, {"message", "cancel me"}}));
  ASSERT_TRUE(eventually([&] { return !activities->log().empty(); }));
  EXPECT_TRUE(runtime->session_queue().close(foundation::deadline_after(kHung)));
  app.reset();
  EXPECT_FALSE(weak_app.lock());
  EXPECT_TRUE(weak_startup.expired());
}

// A submitted turn's thread is waited for by the queue's close as a queued turn's is: while the
// turn still runs (this one ignores its cancellation until released) close cannot succeed, and
// once it has, the turn has answered and holds nothing of the application.
TEST(SubmitChatTurnCommandTest, CloseWaitsForTheSubmittedTurnsThread) {
  TurnCommandApplication fixture("submit_chat_turn");
  auto& [root, runtime, activities, weak_startup, app, weak_app] = fixture;

  auto answered = std::make_shared<std::promise<desktop::Answer>>();
  app->invoke_async("main", "submit_chat_turn",
                    Json{{"request", Json{{"operationId", "operation_turn_1"},
                                          {"turnId", "turn_1"},
                                          {"sessionId", "chat_1"},
                                          {"prompt", "hold"}}}},
                    [answered](desktop::Answer answer) { answered->set_value(std::move(answer)); });
  ASSERT_TRUE(eventually([&] { return !activities->log().empty(); }));
  EXPECT_FALSE(runtime->session_queue().close(foundation::deadline_after(20ms)))
      << "close returned while the submitted turn still ran";
  runtime->release();
  EXPECT_TRUE(runtime->session_queue().close(foundation::deadline_after(kHung)));
  auto answer = answered->get_future();
  ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
  EXPECT_TRUE(answer.get().has_value());
  app.reset();
  EXPECT_FALSE(weak_app.lock());
  EXPECT_TRUE(weak_startup.expired());
}

TEST(ActivityFailureCategoryTest, FirstMatchingRuleWins) {
  struct Case {
    const char* code;
    const char* stage;
    ActivityFailureCategory expected;
  };
  const Case cases[] = {
      {"turn_router_failed", "persistence", ActivityFailureCategory::routing},
      {"x", "ROUTING", ActivityFailureCategory::routing},
      {"LOCAL_MODEL_missing", "x", ActivityFailureCategory::local_model},
      {"turn_cloud_completion_failed", "synthesis", ActivityFailureCategory::cloud_service},
      {"turn_cancelled", "execution", ActivityFailureCategory::native_execution},
      {"data_store_busy", "activity", ActivityFailureCategory::persistence},
      {"x", "trusted_fact_persistence", ActivityFailureCategory::persistence},
      {"turn_setup_state_unavailable", "preflight", ActivityFailureCategory::setup},
      {"turn_prompt_invalid", "preflight", ActivityFailureCategory::setup},
      {"turn_runtime_join_failed", "runtime", ActivityFailureCategory::unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(data::store::activity_failure_category(c.code, c.stage), c.expected) << c.code << " @ " << c.stage;
  }
}

}  // namespace
}  // namespace vask::turns::commands
