#include "internal_memory/commands/memory_commands.hpp"

#include <memory>
#include <string>
#include <utility>

#include "data/store/data_store.hpp"
#include "desktop/command.hpp"
#include "foundation/record.hpp"
#include "internal_memory/commands/memory_management.hpp"
#include "turns/runtime/turn_runtime.hpp"

namespace vask::internal_memory::commands {

namespace {

using turns::runtime::TurnRuntime;

// The job's outcome boxed, so that the pool hands an expected back unchanged.
template <class Outcome>
struct JobOutcome {
  Outcome outcome;
};

template <class Job>
desktop::Answer run_and_answer(const desktop::AppHandle& app, Job job) {
  using Outcome = std::invoke_result_t<Job&>;
  auto joined =
      app.run_blocking([job = std::move(job)]() mutable { return JobOutcome<Outcome>{job()}; });
  if (!joined) {
    return std::unexpected(foundation::write_json_value(
        InternalMemoryError::make("memory_management_join_failed", joined.error().message)));
  }
  const Outcome& outcome = joined->outcome;
  if (!outcome) return std::unexpected(foundation::write_json_value(outcome.error()));
  return foundation::write_json_value(*outcome);
}

template <class Request>
auto request_argument() {
  return desktop::argument("request", [](const foundation::Json& json) {
    return foundation::read_json_value<Request>(json);
  });
}

desktop::CommandDefinition list_command() {
  return desktop::command("list_internal_memories", desktop::Execution::asynchronous)
      .with(desktop::managed<data::store::DataStore>("store"))
      .with(desktop::managed<TurnRuntime>("runtime"))
      .with(request_argument<data::ListInternalMemoriesRequest>())
      .runs([](const desktop::Invocation& call, data::store::DataStore&, TurnRuntime&,
               data::ListInternalMemoriesRequest request) -> desktop::Answer {
        std::shared_ptr<TurnRuntime> runtime = call.app.state<TurnRuntime>();
        return run_and_answer(call.app, [runtime = std::move(runtime),
                                         operation_id = std::move(request.operation_id)] {
          return runtime->with_internal_memory_tools(
              [&](const execution::direct::DirectExecution& tools) {
                return list_internal_memories(tools, operation_id);
              });
        });
      });
}

desktop::CommandDefinition delete_command() {
  return desktop::command("delete_internal_memory", desktop::Execution::asynchronous)
      .with(desktop::managed<data::store::DataStore>("store"))
      .with(desktop::managed<TurnRuntime>("runtime"))
      .with(request_argument<data::DeleteInternalMemoryRequest>())
      .runs([](const desktop::Invocation& call, data::store::DataStore& store, TurnRuntime&,
               data::DeleteInternalMemoryRequest request) -> desktop::Answer {
        std::shared_ptr<TurnRuntime> runtime = call.app.state<TurnRuntime>();
        return run_and_answer(call.app, [runtime = std::move(runtime), clone = store,
                                         request = std::move(request)] {
          return runtime->with_internal_memory_tools(
              [&](const execution::direct::DirectExecution& tools) {
                return delete_internal_memory(tools, clone, request.operation_id,
                                              request.record_id);
              });
        });
      });
}

}  // namespace

foundation::Status register_internal_memory_commands(desktop::CommandTable& commands) {
  if (auto added = commands.add(list_command()); !added) return added;
  return commands.add(delete_command());
}

}  // namespace vask::internal_memory::commands
