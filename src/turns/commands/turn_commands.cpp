#include "turns/commands/turn_commands.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "desktop/command.hpp"
#include "foundation/record.hpp"
#include "turns/commands/execute_chat_turn.hpp"
#include "turns/commands/queued_turn_event.hpp"
#include "turns/commands/turn_command_errors.hpp"
#include "turns/queued_turn_request.hpp"

namespace vask::turns::commands {
namespace {

using desktop::Answer;
using desktop::Invocation;
using foundation::Json;

Answer refuse(const ChatTurnError& error) { return std::unexpected(to_json_value(error)); }

Answer answer(const TurnOutcome& outcome) {
  if (!outcome) return refuse(outcome.error());
  return to_json_value(*outcome);
}

// The queued job: runs the turn when its session's worker reaches it and reports the end to
// every window. Owns its shares of the runtime, the activity store and the startup store.
TurnRunner queued_turn_job(const desktop::AppHandle& app) {
  return [runtime = app.state<TurnRuntime>(), activities = app.state<TurnActivityStore>(),
          startup = app.state<startup::StartupStore>(),
          app](SubmitChatTurnRequest request, ActiveTurnControl& control) {
    const SubmitChatTurnRequest queued = request;
    const TurnOutcome outcome = execute_chat_turn_owned(*runtime, *activities, *startup,
                                                        std::move(request), std::move(control));
    app.emit_all(kQueuedTurnFinishedEvent, queued_turn_finished_payload(queued, outcome));
  };
}

Answer queue_turn(const Invocation& call, TurnRuntime& runtime, std::string session_id,
                  std::string message,
                  std::optional<explicit_tags::ExplicitTagBindingV1> explicit_tag_binding) {
  SubmitChatTurnRequest request = new_queued_turn_request(
      std::move(session_id), std::move(message), std::move(explicit_tag_binding));
  if (auto valid = runtime.validate_request(request); !valid) return refuse(valid.error());
  const std::string turn_id = request.turn_id;
  auto receipt = runtime.session_queue().enqueue(std::move(request), queued_turn_job(call.app));
  if (!receipt) return refuse(queue_command_error(receipt.error(), turn_id));
  return foundation::write_json_value(*receipt);
}

}  // namespace

foundation::Status register_turn_commands(desktop::CommandTable& commands) {
  using desktop::Execution;
  const auto added = {
      commands.add(desktop::command("queue_turn", Execution::synchronous)
                       .with(desktop::managed<TurnRuntime>("runtime"))
                       .with(desktop::managed<TurnActivityStore>("store"))
                       .with(desktop::managed<startup::StartupStore>("startup"))
                       .with(desktop::string_argument("sessionId"))
                       .with(desktop::string_argument("message"))
                       .with(desktop::optional_argument(
                           "explicitTagBinding",
                           foundation::read_json_value<explicit_tags::ExplicitTagBindingV1>))
                       .runs([](const Invocation& call, TurnRuntime& runtime, TurnActivityStore&,
                                startup::StartupStore&, std::string session_id,
                                std::string message,
                                std::optional<explicit_tags::ExplicitTagBindingV1> binding) {
                         return queue_turn(call, runtime, std::move(session_id),
                                           std::move(message), std::move(binding));
                       })),
      // Answers when the turn ends; the turn runs on a thread of its own, not the task pool.
      commands.add(desktop::command("submit_chat_turn", Execution::asynchronous)
                       .with(desktop::managed<TurnRuntime>("runtime"))
                       .with(desktop::managed<TurnActivityStore>("store"))
                       .with(desktop::managed<startup::StartupStore>("startup"))
                       .with(desktop::argument("request", read_submit_chat_turn_request))
                       .defers([](const Invocation& call, const desktop::DeferredAnswer& reply,
                                  TurnRuntime&, TurnActivityStore&, startup::StartupStore&,
                                  SubmitChatTurnRequest request) {
                         start_chat_turn_owned(
                             call.app.state<TurnRuntime>(), call.app.state<TurnActivityStore>(),
                             call.app.state<startup::StartupStore>(), std::move(request),
                             [reply](TurnOutcome outcome) { reply.send(answer(outcome)); });
                       })),
  };
  for (const foundation::Status& status : added) {
    if (!status) return status;
  }
  return {};
}

}  // namespace vask::turns::commands
