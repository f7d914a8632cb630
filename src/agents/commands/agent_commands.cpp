#include "agents/commands/agent_commands.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/commands/data_command_frame.hpp"
#include "data/store/agent_store/agent_changes.hpp"
#include "data/store/agent_store/agent_rows.hpp"
#include "data/store/agent_store/chat_agent_binding.hpp"

namespace vask::agents::commands {
namespace {

using data::NativeDataError;
using data::store::DataStore;
namespace frame = data::commands;

NativeDataError worker_failed(const foundation::Error& error) {
  return NativeDataError::make("agent_worker_failed", error.message);
}

// The asynchronous command `name` over the store and one argument; its job calls
// `operation(store_clone, value)`.
template <class Operation, class Parameter>
desktop::CommandDefinition agent_command(std::string name, Operation operation,
                                         Parameter parameter) {
  return desktop::command(std::move(name), desktop::Execution::asynchronous)
      .with(desktop::managed<DataStore>(frame::kStoreState))
      .with(std::move(parameter))
      .runs([operation = std::move(operation)](const desktop::Invocation& call, DataStore& store,
                                               auto value) -> desktop::Answer {
        using Outcome = decltype(operation(store, std::move(value)));
        auto joined =
            call.app.run_blocking([operation, clone = store, value = std::move(value)]() mutable {
              return frame::detail::JobOutcome<Outcome>{operation(clone, std::move(value))};
            });
        if (!joined) return frame::error_answer(worker_failed(joined.error()));
        return frame::answer(joined->outcome);
      });
}

template <class Request, class Outcome>
desktop::CommandDefinition request_command(std::string name,
                                           Outcome (*operation)(const DataStore&, Request)) {
  return agent_command(std::move(name), operation, frame::request_argument<Request>());
}

// A request command whose store operation also takes the ambient mod budget check.
template <class Request, class Outcome>
desktop::CommandDefinition judged_command(
    std::string name,
    Outcome (*operation)(const DataStore&, Request, const data::store::AmbientModBudgetCheck&),
    data::store::AmbientModBudgetCheck ambient_budget) {
  return agent_command(
      std::move(name),
      [operation, ambient_budget = std::move(ambient_budget)](const DataStore& store,
                                                              Request request) {
        return operation(store, std::move(request), ambient_budget);
      },
      frame::request_argument<Request>());
}

}  // namespace

foundation::Status register_agent_commands(desktop::CommandTable& commands,
                                           data::store::AmbientModBudgetCheck ambient_budget) {
  std::vector<desktop::CommandDefinition> definitions;
  definitions.push_back(agent_command(
      "list_agents",
      [](const DataStore& store, std::optional<bool> include_archived) {
        return data::store::list_agents(store, include_archived.value_or(false));
      },
      frame::optional_flag_argument("includeArchived")));
  definitions.push_back(agent_command(
      "create_agent",
      [ambient_budget](const DataStore& store, data::CreateAgentRequest request) {
        return data::store::create_agent_with_imported_memories(store, std::move(request), {},
                                                                ambient_budget);
      },
      frame::request_argument<data::CreateAgentRequest>()));
  definitions.push_back(judged_command("update_agent", &data::store::update_agent, ambient_budget));
  definitions.push_back(request_command("archive_agent", &data::store::archive_agent));
  definitions.push_back(request_command("delete_agent", &data::store::delete_agent));
  definitions.push_back(agent_command(
      "get_chat_agent_binding",
      [](const DataStore& store, std::string session_id) {
        return data::store::get_chat_agent_binding(store, session_id);
      },
      desktop::string_argument("sessionId")));
  definitions.push_back(
      judged_command("set_chat_agent", &data::store::set_chat_agent, ambient_budget));
  definitions.push_back(request_command("start_agent_chat", &data::store::start_agent_chat));
  definitions.push_back(agent_command(
      "migrate_agent_avatar_tones",
      [](const DataStore& store, std::map<std::string, std::uint8_t> tones) {
        return data::store::migrate_agent_avatar_tones(store, tones);
      },
      desktop::argument("tones", [](const foundation::Json& json) {
        return foundation::read_json_value<std::map<std::string, std::uint8_t>>(json);
      })));
  for (auto& definition : definitions) {
    if (auto added = commands.add(std::move(definition)); !added) return added;
  }
  return {};
}

}  // namespace vask::agents::commands
