#include "turns/commands/queue_commands.hpp"

#include <string>
#include <utility>

#include "desktop/command.hpp"
#include "foundation/record.hpp"
#include "turns/commands/turn_command_errors.hpp"
#include "turns/commands/turn_runtime.hpp"

namespace vask::turns::commands {
namespace {

using desktop::Answer;
using desktop::Invocation;

// The receipt's JSON, or the queue error as a turn error without turn id.
template <class Receipt>
Answer answer(const QueueResult<Receipt>& outcome) {
  if (!outcome) {
    return std::unexpected(to_json_value(queue_command_error(outcome.error(), std::nullopt)));
  }
  return foundation::write_json_value(*outcome);
}

}  // namespace

foundation::Status register_queue_commands(desktop::CommandTable& commands) {
  using desktop::Execution;
  auto runtime = [] { return desktop::managed<TurnRuntime>("runtime"); };
  const auto added = {
      commands.add(desktop::command("clear_queue", Execution::synchronous)
                       .with(runtime())
                       .with(desktop::string_argument("sessionId"))
                       .runs([](const Invocation&, TurnRuntime& turns, std::string session_id) {
                         return answer(turns.session_queue().clear(session_id));
                       })),
      commands.add(desktop::command("cancel_active_turn", Execution::synchronous)
                       .with(runtime())
                       .with(desktop::string_argument("sessionId"))
                       .runs([](const Invocation&, TurnRuntime& turns, std::string session_id) {
                         return answer(turns.session_queue().cancel_active(session_id));
                       })),
      commands.add(desktop::command("steer_active_turn", Execution::synchronous)
                       .with(runtime())
                       .with(desktop::string_argument("sessionId"))
                       .with(desktop::string_argument("steerText"))
                       .runs([](const Invocation&, TurnRuntime& turns, std::string session_id,
                                std::string text) {
                         return answer(turns.session_queue().steer(session_id, std::move(text)));
                       })),
  };
  for (const foundation::Status& status : added) {
    if (!status) return status;
  }
  return {};
}

}  // namespace vask::turns::commands
