#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "desktop/application.hpp"
#include "desktop/command.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_scalars.hpp"
#include "foundation/thread_name.hpp"
#include "support/eventually.hpp"

namespace vask::desktop {
namespace {

using foundation::Json;
using namespace std::chrono_literals;
using test_support::eventually;
using test_support::kHung;

struct NoteStore {
  std::string name;
};
struct ManifestRuntime {
  std::string version;
};
struct ChannelManager {
  std::string kind;
};

struct CreateNoteRequest {
  std::string title;
  std::optional<std::string> folder;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CreateNoteRequest;
    return closed_record("CreateNoteRequest", required(&T::title, "title"),
                         optional(&T::folder, "folder"));
  }
};

constexpr auto kNoteReader = foundation::read_json_value<CreateNoteRequest>;

Json note_request(const char* title) { return Json{{"request", Json{{"title", title}}}}; }

// An answer as {"ok": value} or {"refused": value}, so that a failed comparison prints readably.
Json shown(const Answer& answer) {
  return answer ? Json{{"ok", *answer}} : Json{{"refused", answer.error()}};
}
Json ok(Json value) { return Json{{"ok", std::move(value)}}; }
Json refused(Json value) { return Json{{"refused", std::move(value)}}; }

// One application with a main window granted every note command, a launcher window granted only
// `ping`, and a settings window granted nothing. Every body counts its runs.
class DispatchTest : public ::testing::Test {
 protected:
  explicit DispatchTest(ApplicationOptions options = small_options()) : app_(options) {
    add_note_command("create_note", Execution::asynchronous);
    add_note_command("create_note_now", Execution::synchronous);
    add(command("open_manifest", Execution::synchronous)
            .with(managed<ManifestRuntime>("manager"))
            .with(string_argument("manifestId"))
            .runs([this](const Invocation&, ManifestRuntime& runtime, std::string manifest_id) {
              ++body_runs_;
              return Answer(Json{{"manifestId", manifest_id}, {"runtime", runtime.version}});
            }));
    add(command("connect_channel", Execution::asynchronous)
            .with(managed<ChannelManager>("manager"))
            .runs([this](const Invocation&, ChannelManager& manager) {
              ++body_runs_;
              return Answer(Json(manager.kind));
            }));
    add(command("describe_manifest", Execution::synchronous)
            .with(string_argument("manifestId"))
            .runs([this](const Invocation&, std::string manifest_id) {
              ++body_runs_;
              return Answer(Json(manifest_id));
            }));
    add(command("list_notes", Execution::asynchronous)
            .with(optional_argument("folder", foundation::record_scalars::read_string))
            .runs([this](const Invocation&, std::optional<std::string> folder) {
              ++body_runs_;
              return Answer(folder ? Json(*folder) : Json(nullptr));
            }));
    add(command("ping", Execution::synchronous).runs([this](const Invocation&) {
      ++body_runs_;
      return Answer(Json("pong"));
    }));

    const std::vector<std::string> note_commands = {
        "create_note",       "create_note_now", "open_manifest", "connect_channel",
        "describe_manifest", "list_notes",      "ping",          "delete_everything"};
    EXPECT_TRUE(app_.permissions().define("allow-note-commands", note_commands));
    EXPECT_TRUE(app_.permissions().define("allow-launcher-commands", {"ping"}));
    EXPECT_TRUE(app_.permissions().grant("main", "allow-note-commands"));
    EXPECT_TRUE(app_.permissions().grant("launcher", "allow-launcher-commands"));
    EXPECT_TRUE(app_.handle().manage(std::make_shared<NoteStore>(NoteStore{"notes.sqlite"})));
  }

  static ApplicationOptions small_options() {
    return ApplicationOptions{
        .ipc_threads = 2, .task_threads = 2, .blocking_threads = 2, .shutdown_grace = kHung};
  }

  void add(CommandDefinition definition) {
    ASSERT_TRUE(app_.commands().add(std::move(definition)));
  }

  // Answers with the store's name, the request, the calling window and the thread the body ran on.
  void add_note_command(std::string name, Execution execution) {
    add(command(std::move(name), execution)
            .with(managed<NoteStore>("store"))
            .with(argument("request", kNoteReader))
            .runs([this](const Invocation& call, NoteStore& store, CreateNoteRequest request) {
              ++body_runs_;
              return Answer(Json{{"store", store.name},
                                 {"title", request.title},
                                 {"folder", request.folder ? Json(*request.folder) : Json(nullptr)},
                                 {"window", call.window},
                                 {"thread", foundation::current_thread_name()}});
            }));
  }

  Application app_;
  std::atomic<int> body_runs_{0};
};

TEST_F(DispatchTest, RefusalsAnswerWithPlainTextAndNeverRunTheBody) {
  struct Case {
    const char* window;
    const char* command;
    Json arguments;
    const char* refusal;
  };
  const Case cases[] = {
      // The state is checked before the (also missing) argument.
      {"main", "open_manifest", Json::object(),
       "state not managed for field `manager` on command `open_manifest`"},
      {"main", "create_note", Json::object(),
       "invalid args `request` for command `create_note`: command create_note missing required "
       "key request"},
      {"main", "create_note_now", Json::array(),
       "invalid args `request` for command `create_note_now`: command create_note_now missing "
       "required key request"},
      {"main", "create_note", Json{{"request", nullptr}},
       "invalid args `request` for command `create_note`: invalid type: null, expected struct "
       "CreateNoteRequest"},
      {"main", "create_note", Json{{"request", Json{{"title", "a"}, {"colour", "red"}}}},
       "invalid args `request` for command `create_note`: unknown field `colour`, expected "
       "`title` or `folder`"},
      {"main", "describe_manifest", Json{{"manifestId", 5}},
       "invalid args `manifestId` for command `describe_manifest`: invalid type: integer `5`, "
       "expected a string"},
      {"main", "list_notes", Json{{"folder", true}},
       "invalid args `folder` for command `list_notes`: invalid type: boolean `true`, expected a "
       "string"},
      {"launcher", "create_note", note_request("a"),
       "command `create_note` is not allowed for window `launcher`"},
      {"settings", "ping", Json::object(), "command `ping` is not allowed for window `settings`"},
      {"main", "delete_everything", Json::object(), "command `delete_everything` not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.command);
    EXPECT_EQ(shown(app_.invoke(c.window, c.command, c.arguments)), refused(c.refusal));
  }
  EXPECT_EQ(body_runs_, 0);
}

TEST_F(DispatchTest, SynchronousBodiesRunOnIpcThreadsAndAsynchronousOnesOnTheTaskPool) {
  struct Case {
    const char* command;
    const char* thread_prefix;
  };
  for (const Case& c : {Case{"create_note", "vask-task-"}, Case{"create_note_now", "vask-ipc-"}}) {
    SCOPED_TRACE(c.command);
    Json arguments = note_request("groceries");
    arguments["request"]["folder"] = "home";
    const Answer answer = app_.invoke("main", c.command, arguments);
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ((*answer)["store"], "notes.sqlite");
    EXPECT_EQ((*answer)["title"], "groceries");
    EXPECT_EQ((*answer)["folder"], "home");
    EXPECT_EQ((*answer)["window"], "main");
    EXPECT_TRUE((*answer)["thread"].get<std::string>().starts_with(c.thread_prefix))
        << (*answer)["thread"];
  }
}

TEST_F(DispatchTest, OptionalArgumentIsAbsentWhenMissingOrNull) {
  struct Case {
    Json arguments;
    Json expected;
  };
  const Case cases[] = {
      {Json::object(), nullptr},
      {Json{{"folder", nullptr}}, nullptr},
      {Json{{"folder", "work"}}, "work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.dump());
    EXPECT_EQ(shown(app_.invoke("main", "list_notes", c.arguments)), ok(c.expected));
  }
}

TEST_F(DispatchTest, StateIsFoundByTypeSoOneLabelCanNameTwoStates) {
  ASSERT_TRUE(app_.handle().manage(std::make_shared<ChannelManager>(ChannelManager{"remote"})));

  EXPECT_EQ(shown(app_.invoke("main", "connect_channel", Json::object())), ok("remote"));
  EXPECT_EQ(shown(app_.invoke("main", "open_manifest", Json{{"manifestId", "m1"}})),
            refused("state not managed for field `manager` on command `open_manifest`"));

  // Registered later, as the bootstrap thread does: the next call finds it.
  ASSERT_TRUE(app_.handle().manage(std::make_shared<ManifestRuntime>(ManifestRuntime{"v2"})));
  EXPECT_EQ(shown(app_.invoke("main", "open_manifest", Json{{"manifestId", "m1"}})),
            ok(Json{{"manifestId", "m1"}, {"runtime", "v2"}}));
}

TEST_F(DispatchTest, BlockingJobFailureReachesTheBodyAsAnErrorValue) {
  // Maps a blocking job's result the way a data command does: its value, or a record error.
  add(command("archive_note", Execution::asynchronous)
          .with(argument("fail", foundation::record_scalars::read_bool))
          .runs([](const Invocation& call, bool fail) -> Answer {
            const foundation::Result<int> archived = call.app.run_blocking([fail] {
              if (fail) throw std::runtime_error("disk on fire");
              return 7;
            });
            if (!archived) {
              return std::unexpected(
                  Json{{"code", "data_worker_failed"}, {"diagnostic", archived.error().code}});
            }
            return Json(*archived);
          }));
  ASSERT_TRUE(app_.permissions().define("allow-archive", {"archive_note"}));
  ASSERT_TRUE(app_.permissions().grant("main", "allow-archive"));

  EXPECT_EQ(shown(app_.invoke("main", "archive_note", Json{{"fail", false}})), ok(7));
  EXPECT_EQ(shown(app_.invoke("main", "archive_note", Json{{"fail", true}})),
            refused(Json{{"code", "data_worker_failed"}, {"diagnostic", "worker_failed"}}));
}

TEST_F(DispatchTest, ThrowingBodyIsAnsweredAndLaterCallsAreServed) {
  for (Execution execution : {Execution::synchronous, Execution::asynchronous}) {
    const std::string name = execution == Execution::synchronous ? "explode_now" : "explode_later";
    add(command(name, execution).runs([](const Invocation&) -> Answer {
      throw std::runtime_error("secret detail");
    }));
    ASSERT_TRUE(app_.permissions().define("allow-" + name, {name}));
    ASSERT_TRUE(app_.permissions().grant("main", "allow-" + name));
    EXPECT_EQ(shown(app_.invoke("main", name, Json::object())),
              refused("command `" + name + "` failed on an internal fault"));
  }
  EXPECT_EQ(shown(app_.invoke("main", "ping", Json::object())), ok("pong"));
}

TEST_F(DispatchTest, DeferredBodiesAnswerOnceFromAnotherThreadOrAreRefused) {
  std::promise<void> answered_twice;
  add(command("answer_later", Execution::asynchronous)
          .with(string_argument("mode"))
          .defers([&](const Invocation& call, const DeferredAnswer& answer, std::string mode) {
            if (mode == "drop") return;
            if (mode == "throw") throw std::runtime_error("secret detail");
            if (mode == "throw after answering") {
              answer.send(Answer(Json("first")));
              throw std::runtime_error("secret detail");
            }
            std::thread([answer, &answered_twice, window = call.window] {
              answer.send(Answer(Json(window)));
              answer.send(Answer(Json("second")));
              answered_twice.set_value();
            }).detach();
          }));
  ASSERT_TRUE(app_.permissions().define("allow-answer-later", {"answer_later"}));
  ASSERT_TRUE(app_.permissions().grant("main", "allow-answer-later"));
  const auto call_with = [&](const char* mode) {
    return shown(app_.invoke("main", "answer_later", Json{{"mode", mode}}));
  };
  EXPECT_EQ(call_with("thread"), ok("main"));
  answered_twice.get_future().wait();
  EXPECT_EQ(call_with("drop"),
            refused("command `answer_later` was not run because the application is shutting "
                    "down"));
  EXPECT_EQ(call_with("throw"), refused("command `answer_later` failed on an internal fault"));
  EXPECT_EQ(call_with("throw after answering"), ok("first"));
  EXPECT_EQ(shown(app_.invoke("main", "ping", Json::object())), ok("pong"));
}

TEST_F(DispatchTest, BodyEventsReachOnlyTheCallingWindow) {
  add(command("announce", Execution::asynchronous).runs([](const Invocation& call) {
    call.app.emit(call.window, "note.changed", Json{{"by", call.window}});
    return Answer(Json(nullptr));
  }));
  ASSERT_TRUE(app_.permissions().define("allow-announce", {"announce"}));
  ASSERT_TRUE(app_.permissions().grant("launcher", "allow-announce"));
  std::vector<std::string> received;
  std::mutex mutex;
  for (const char* label : {"main", "launcher"}) {
    ASSERT_TRUE(app_.windows().add(label, [&, label](std::string_view event, const Json& payload) {
      std::lock_guard<std::mutex> lock(mutex);
      received.push_back(std::string(label) + " " + std::string(event) + " " + payload.dump());
    }));
  }

  ASSERT_TRUE(app_.invoke("launcher", "announce", Json::object()).has_value());

  std::lock_guard<std::mutex> lock(mutex);
  EXPECT_EQ(received, std::vector<std::string>{R"(launcher note.changed {"by":"launcher"})"});
}

// A body that waits for the test before it answers, and tells the test when it has started.
struct Gate {
  std::promise<void> started;
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

void add_gated_command(Application& app, Gate& gate) {
  ASSERT_TRUE(app.commands().add(
      command("slow_note", Execution::asynchronous).runs([&gate](const Invocation&) {
        gate.started.set_value();
        gate.opened.wait();
        return Answer(Json("done"));
      })));
  ASSERT_TRUE(app.permissions().define("allow-slow", {"slow_note"}));
  ASSERT_TRUE(app.permissions().grant("main", "allow-slow"));
}

std::future<Answer> invoke_later(Application& app, const char* command, Json arguments) {
  auto answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> future = answer->get_future();
  app.invoke_async("main", command, std::move(arguments),
                   [answer](Answer value) { answer->set_value(std::move(value)); });
  return future;
}

// One thread per pool, so that a second call waits in the task pool's queue behind a gated one.
class ShutdownTest : public DispatchTest {
 protected:
  explicit ShutdownTest(std::chrono::milliseconds grace)
      : DispatchTest(ApplicationOptions{
            .ipc_threads = 1, .task_threads = 1, .blocking_threads = 1, .shutdown_grace = grace}) {
    add_gated_command(app_, gate_);
  }

  // Starts the gated call and, once it runs, queues a note behind it; then starts shutting down.
  void start_shutdown_with_calls_in_flight() {
    running_ = invoke_later(app_, "slow_note", Json::object());
    gate_.started.get_future().wait();
    queued_ = invoke_later(app_, "create_note", note_request("later"));
    stopped_ =
        std::async(std::launch::async, [handle = app_.handle()] { return handle.shutdown(); });
    ASSERT_TRUE(eventually([&] { return !app_.handle().accepting(); }));
  }

  Gate gate_;
  std::future<Answer> running_;
  std::future<Answer> queued_;
  std::future<bool> stopped_;
};

class ShutdownWithGraceTest : public ShutdownTest {
 protected:
  ShutdownWithGraceTest() : ShutdownTest(kHung) {}
};

class ShutdownWithoutGraceTest : public ShutdownTest {
 protected:
  ShutdownWithoutGraceTest() : ShutdownTest(0ms) {}
};

TEST_F(ShutdownWithGraceTest, AcceptedCallsFinishAndNewOnesAreRefused) {
  start_shutdown_with_calls_in_flight();

  EXPECT_EQ(shown(app_.invoke("main", "ping", Json::object())),
            refused("command `ping` was not run because the application is shutting down"));
  EXPECT_EQ(stopped_.wait_for(50ms), std::future_status::timeout);

  gate_.open.set_value();
  ASSERT_EQ(stopped_.wait_for(kHung), std::future_status::ready);
  EXPECT_TRUE(stopped_.get());
  EXPECT_EQ(shown(running_.get()), ok("done"));
  const Answer queued = queued_.get();
  ASSERT_TRUE(queued.has_value()) << queued.error();
  EXPECT_EQ((*queued)["title"], "later");
  EXPECT_EQ(body_runs_, 1);
}

TEST_F(ShutdownWithoutGraceTest, CallsNotStartedWhenTheGraceEndsAreAnsweredWithARefusal) {
  start_shutdown_with_calls_in_flight();
  std::this_thread::sleep_for(100ms);  // lets shutdown pass its (zero) grace and start joining
  gate_.open.set_value();

  ASSERT_EQ(stopped_.wait_for(kHung), std::future_status::ready);
  EXPECT_FALSE(stopped_.get());
  EXPECT_EQ(shown(running_.get()), ok("done"));
  EXPECT_EQ(shown(queued_.get()),
            refused("command `create_note` was not run because the application is shutting down"));
  EXPECT_EQ(body_runs_, 0);
}

}  // namespace
}  // namespace vask::desktop
