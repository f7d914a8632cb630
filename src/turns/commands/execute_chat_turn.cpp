#include "turns/commands/execute_chat_turn.hpp"

#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "data/store/conversation/conversation_activity.hpp"
#include "turns/commands/turn_command_errors.hpp"

namespace vask::turns::commands {
namespace {

using activity::ActivityState;

void record_failure(TurnActivityStore& activities, const std::string& turn_id,
                    const std::string& session_id, std::string_view code, std::string_view stage) {
  // The turn's outcome stands whatever this write gives.
  static_cast<void>(activities.transition_chat_activity(turn_id, session_id, ActivityState::failed,
                                                        data::store::activity_failure_category(code, stage)));
}

// Reports the ended turn, whether or not its slot could be released, after letting go of the
// runtime and the activity store.
void finish_chat_turn(std::shared_ptr<TurnRuntime> runtime,
                      std::shared_ptr<TurnActivityStore> activities, const std::string& turn_id,
                      const std::string& session_id, TurnOutcomeSink& done,
                      std::optional<TurnOutcome> outcome) {
  static_cast<void>(runtime->session_queue().deregister_active_turn(session_id, turn_id));
  runtime.reset();
  if (!outcome) {
    constexpr std::string_view kJoinFailed = "turn_runtime_join_failed";
    record_failure(*activities, turn_id, session_id, kJoinFailed, "execution");
    outcome = std::unexpected(ChatTurnError::make(kJoinFailed, "runtime", turn_id,
                                                  "the turn's thread ended without a result"));
  }
  activities.reset();
  done(std::move(*outcome));
}

}  // namespace

TurnOutcome execute_chat_turn_owned(TurnRuntime& runtime, TurnActivityStore& activities,
                                    const startup::StartupStore& startup,
                                    SubmitChatTurnRequest request, ActiveTurnControl control) {
  const std::string turn_id = request.turn_id;
  const std::string session_id = request.session_id;

  // A refused request leaves no record: the runtime closes the refusal before its setup checks.
  if (!runtime.validate_request(request)) {
    return runtime.submit_with_control(startup::RuntimeSetupState{}, std::move(request), control);
  }

  auto begun = activities.begin_chat_activity(turn_id, session_id);
  if (!begun) return std::unexpected(activity_tracking_error(std::move(begun.error()), turn_id));
  const bool already_completed = begun->state == ActivityState::completed;
  if (!already_completed) {
    auto routing = activities.transition_chat_activity(turn_id, session_id,
                                                       ActivityState::routing, std::nullopt);
    if (!routing) {
      return std::unexpected(activity_tracking_error(std::move(routing.error()), turn_id));
    }
  }

  auto setup = startup.runtime_setup_state();
  if (!setup) {
    constexpr std::string_view kCode = "turn_setup_state_unavailable";
    if (!already_completed) record_failure(activities, turn_id, session_id, kCode, "preflight");
    return std::unexpected(ChatTurnError::make(kCode, "preflight", turn_id, setup.error().message));
  }

  TurnOutcome outcome = runtime.submit_with_control(*setup, std::move(request), control);
  if (already_completed) return outcome;
  if (!outcome) {
    record_failure(activities, turn_id, session_id, outcome.error().code, outcome.error().stage);
    return outcome;
  }
  // The turn succeeded whatever these writes give; a record left short of completed is marked
  // for recovery at the next start.
  static_cast<void>(activities.transition_chat_activity(turn_id, session_id,
                                                        ActivityState::verifying, std::nullopt));
  static_cast<void>(activities.complete_chat_activity_from_persisted_turn(turn_id, session_id));
  return outcome;
}

void start_chat_turn_owned(std::shared_ptr<TurnRuntime> runtime,
                           std::shared_ptr<TurnActivityStore> activities,
                           std::shared_ptr<const startup::StartupStore> startup,
                           SubmitChatTurnRequest request, TurnOutcomeSink done) {
  const std::string turn_id = request.turn_id;
  const std::string session_id = request.session_id;
  SequentialTaskQueue& queue = runtime->session_queue();
  // The turn's thread counts among those the queue's close waits for, as a queued turn's does.
  auto thread_lease = queue.lease_turn_thread();
  if (!thread_lease) {
    return done(std::unexpected(queue_command_error(thread_lease.error(), turn_id)));
  }
  auto control = queue.register_active_turn(session_id, turn_id);
  if (!control) return done(std::unexpected(queue_command_error(control.error(), turn_id)));

  // Shared between the turn's thread and this one, which answers when the thread cannot start.
  auto pending = std::make_shared<TurnOutcomeSink>(std::move(done));
  // Opened once this thread has let go of its own references, so that the answer never comes
  // while they are still held here.
  auto handed_over = std::make_shared<std::latch>(1);
  try {
    // The turn's own thread, so that a long turn holds no pool thread while it runs. It lets go
    // of the runtime and the stores before it answers: whoever waits for the answer may shut the
    // application down at once, which must not leave their last references to this thread.
    std::thread([runtime, activities, startup, pending, handed_over, turn_id, session_id,
                 request = std::move(request), turn_control = std::move(*control),
                 lease = std::move(*thread_lease)]() mutable {
      lease.bind_to_current_thread();
      std::optional<TurnOutcome> outcome;
      try {
        outcome = execute_chat_turn_owned(*runtime, *activities, *startup, std::move(request),
                                          std::move(turn_control));
      } catch (...) {
        // The exception's text is not passed on: it may quote anything the turn touched.
      }
      startup.reset();
      handed_over->wait();
      finish_chat_turn(std::move(runtime), std::move(activities), turn_id, session_id, *pending,
                       std::move(outcome));
      // Counted out last, once the answer is given and nothing of the application is held.
      pending.reset();
      TurnThreadLease ended = std::move(lease);
    }).detach();
    runtime.reset();
    activities.reset();
    startup.reset();
    handed_over->count_down();
  } catch (const std::system_error&) {
    finish_chat_turn(std::move(runtime), std::move(activities), turn_id, session_id, *pending,
                     std::nullopt);
  }
}

}  // namespace vask::turns::commands
