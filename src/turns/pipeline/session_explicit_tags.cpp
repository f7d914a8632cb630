#include "turns/pipeline/session_explicit_tags.hpp"

#include <string>
#include <utility>

#include "data/store/conversation/conversation_active_agent.hpp"
#include "data/store/mods/store_mod_catalog.hpp"
#include "desktop/command.hpp"
#include "foundation/record.hpp"
#include "turns/data_error.hpp"
#include "turns/selection/turn_capability_scope.hpp"

namespace vask::turns::pipeline {

std::expected<void, ChatTurnError> scope_session_capabilities(
    const data::store::DataStore& store, routing::CapabilityManifest& manifest,
    bool google_connected, std::optional<std::string_view> session_id) {
  bool has_agent = false;
  if (session_id) {
    auto agent = data::store::chat_session_has_active_agent(store, *session_id);
    if (!agent) return std::unexpected(data_error(agent.error(), "tags", std::nullopt));
    has_agent = *agent;
  }
  selection::scope_connected_capabilities(manifest, google_connected, has_agent);
  return {};
}

std::expected<selection::ExplicitTagRegistryV1, ChatTurnError> session_explicit_tags(
    const data::store::DataStore& store, routing::CapabilityManifest manifest,
    bool google_connected, std::optional<std::string_view> session_id) {
  auto scoped = scope_session_capabilities(store, manifest, google_connected, session_id);
  if (!scoped) return std::unexpected(std::move(scoped.error()));
  const data::store::StoreModCatalog catalog(store);
  return selection::runtime_mods::registry(catalog, session_id, manifest);
}

std::expected<selection::ExplicitTagRegistryV1, ChatTurnError> list_session_explicit_tags(
    runtime::TurnRuntime& runtime, const data::store::DataStore& store,
    std::optional<std::string_view> session_id) {
  // Held until the listing ends, so a tool refresh waits for it.
  auto tools = runtime.native_tools().read();
  if (!tools) {
    return std::unexpected(ChatTurnError::make("turn_runtime_unavailable", "tools", std::nullopt,
                                               "tools runtime lock is unavailable"));
  }
  const auto& google_connected = runtime.google_workspace_connected();
  return session_explicit_tags(store, (*tools)->manifest(),
                               google_connected && google_connected(), session_id);
}

foundation::Status register_explicit_tag_commands(desktop::CommandTable& commands) {
  return commands.add(
      desktop::command("list_explicit_tags", desktop::Execution::synchronous)
          .with(desktop::managed<runtime::TurnRuntime>("runtime"))
          .with(desktop::managed<data::store::DataStore>("store"))
          .with(desktop::optional_argument("sessionId", foundation::record_scalars::read_string))
          .runs([](const desktop::Invocation&, runtime::TurnRuntime& runtime,
                   data::store::DataStore& store,
                   std::optional<std::string> session_id) -> desktop::Answer {
            auto registry = list_session_explicit_tags(runtime, store, session_id);
            if (!registry) return std::unexpected(to_json_value(registry.error()));
            return foundation::write_json_value(*registry);
          }));
}

}  // namespace vask::turns::pipeline
