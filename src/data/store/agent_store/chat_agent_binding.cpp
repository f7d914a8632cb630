#include "data/store/agent_store/chat_agent_binding.hpp"

#include <algorithm>
#include <utility>

#include "data/store/agent_store/agent_rows.hpp"
#include "data/store/agent_store/agent_writes.hpp"
#include "data/store/conversation/conversation_sessions.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/general_assistant.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {
namespace {

using foundation::Json;

constexpr std::string_view kBindingEntity = "chat_agent_binding";
constexpr std::size_t kMaxToneEntries = 1000;

NativeDataError archived(std::string_view diagnostic) {
  return NativeDataError::make("agent_archived", diagnostic);
}

SqlResult<std::optional<std::string>> optional_text_row(const Statement& row) {
  return read_column<std::optional<std::string>>(row, 0);
}

SqlResult<std::int64_t> integer_row(const Statement& row) {
  return read_column<std::int64_t>(row, 0);
}

// The ambient guidance the chat gets from `agent` and its project must stay within budget.
std::expected<void, NativeDataError> check_ambient_budget(const DataStore& store,
                                                          const AmbientModBudgetCheck& check,
                                                          Connection& connection,
                                                          std::string_view session_id,
                                                          const AgentRecord& agent) {
  if (!check) return {};
  auto project =
      query_single_row(connection, "SELECT project_id FROM chat_sessions WHERE session_id=?1",
                       optional_text_row, session_id);
  if (!project) return std::unexpected(project.error().storage());
  std::optional<std::string_view> project_id;
  if (*project) project_id = **project;
  if (auto within = check(store, agent.bound_mod_ids, project_id); !within) {
    return std::unexpected(NativeDataError::field(within.error().code, kAgentEntity, "boundModIds",
                                                  within.error().diagnostic));
  }
  return {};
}

}  // namespace

std::expected<MutationResult<ChatAgentBinding>, NativeDataError> set_chat_agent(
    const DataStore& store, SetChatAgentRequest request,
    const AmbientModBudgetCheck& ambient_budget) {
  auto operation_id = validate_operation_id(request.operation_id);
  if (!operation_id) return std::unexpected(std::move(operation_id.error()));
  auto session_id = validate_entity_id(request.session_id, "chat_", kBindingEntity, "sessionId");
  if (!session_id) return std::unexpected(std::move(session_id.error()));
  std::string agent_id(kGeneralAssistantId);
  if (request.agent_id) {
    auto checked = validate_entity_id(*request.agent_id, "agent_", kBindingEntity, "agentId");
    if (!checked) return std::unexpected(std::move(checked.error()));
    agent_id = std::move(*checked);
  }
  const Json value = {{"sessionId", *session_id}, {"agentId", agent_id}};
  return mutate_existing<ChatAgentBinding>(
      store, *operation_id, "chat_agent_binding.set", kBindingEntity, *session_id, value,
      [&](const MutationContext& context) -> std::expected<ChatAgentBinding, NativeDataError> {
        Connection& connection = context.connection;
        if (auto found = require_exists(connection, "chat_sessions", "session_id", *session_id,
                                        "chat_session");
            !found) {
          return std::unexpected(std::move(found.error()));
        }
        auto agent = select_agent(connection, agent_id);
        if (!agent) return std::unexpected(std::move(agent.error()));
        if (agent->archived_at_ms) {
          return std::unexpected(archived("an archived agent cannot be selected for a chat"));
        }
        if (auto bound = execute_mapped(
                connection,
                "INSERT INTO chat_session_agents(session_id,agent_id,updated_at_ms)\n"
                "    VALUES(?1,?2,?3)\n"
                "    ON CONFLICT(session_id) DO UPDATE SET agent_id=excluded.agent_id,"
                "updated_at_ms=excluded.updated_at_ms",
                kBindingEntity, *session_id, agent_id, context.now_ms);
            !bound) {
          return std::unexpected(std::move(bound.error()));
        }
        if (auto within =
                check_ambient_budget(store, ambient_budget, connection, *session_id, *agent);
            !within) {
          return std::unexpected(std::move(within.error()));
        }
        return ChatAgentBinding{3, *session_id, agent_id, context.now_ms};
      });
}

std::expected<MutationResult<AgentChatLaunch>, NativeDataError> start_agent_chat(
    const DataStore& store, StartAgentChatRequest request) {
  auto operation_id = validate_operation_id(request.operation_id);
  if (!operation_id) return std::unexpected(std::move(operation_id.error()));
  auto agent_id = validate_entity_id(request.agent_id, "agent_", kAgentEntity, "agentId");
  if (!agent_id) return std::unexpected(std::move(agent_id.error()));
  const Json value = {{"agentId", *agent_id}};
  return mutate<AgentChatLaunch>(
      store, *operation_id, "agent.chat.start", "chat_session", value,
      [&](const MutationContext& context) -> std::expected<AgentChatLaunch, NativeDataError> {
        Connection& connection = context.connection;
        const std::string session_id(context.entity_id);
        auto agent = select_agent(connection, *agent_id);
        if (!agent) return std::unexpected(std::move(agent.error()));
        if (agent->archived_at_ms) {
          return std::unexpected(archived("an archived agent cannot start a chat"));
        }
        if (auto created = execute_mapped(
                connection,
                "INSERT INTO chat_sessions(session_id,project_id,title,title_source,provider_id,"
                "model_id,created_at_ms,updated_at_ms) VALUES(?1,NULL,'','untitled',?2,?3,?4,?4)",
                "chat_session", session_id, agent->provider_id, agent->model_id, context.now_ms);
            !created) {
          return std::unexpected(std::move(created.error()));
        }
        if (auto bound = execute_mapped(connection,
                                        "INSERT INTO chat_session_agents(session_id,agent_id,"
                                        "updated_at_ms) VALUES(?1,?2,?3)",
                                        kBindingEntity, session_id, *agent_id, context.now_ms);
            !bound) {
          return std::unexpected(std::move(bound.error()));
        }
        auto session = select_chat_session(connection, session_id);
        if (!session) return std::unexpected(std::move(session.error()));
        return AgentChatLaunch{3, std::move(*session),
                               ChatAgentBinding{3, session_id, *agent_id, context.now_ms}};
      });
}

std::expected<ChatAgentBinding, NativeDataError> get_chat_agent_binding(
    const DataStore& store, std::string_view session_id) {
  auto id = validate_entity_id(session_id, "chat_", kBindingEntity, "sessionId");
  if (!id) return std::unexpected(std::move(id.error()));
  return with_connection(
      store, [&](Connection& connection) -> std::expected<ChatAgentBinding, NativeDataError> {
        if (auto found =
                require_exists(connection, "chat_sessions", "session_id", *id, "chat_session");
            !found) {
          return std::unexpected(std::move(found.error()));
        }
        auto bound = query_single_row(
            connection,
            "SELECT b.agent_id,b.updated_at_ms FROM chat_session_agents b\n"
            "    JOIN agents a ON a.agent_id=b.agent_id\n"
            "    WHERE b.session_id=?1 AND a.archived_at_ms IS NULL",
            [](const Statement& row) { return read_columns<std::string, std::int64_t>(row); }, *id);
        if (bound) {
          auto& [agent_id, updated_at_ms] = *bound;
          return ChatAgentBinding{3, *id, std::move(agent_id), updated_at_ms};
        }
        if (bound.error().kind != SqlErrorKind::no_row) {
          return std::unexpected(bound.error().storage());
        }
        auto updated = query_single_row(
            connection, "SELECT updated_at_ms FROM chat_sessions WHERE session_id=?1", integer_row,
            *id);
        if (!updated) return std::unexpected(updated.error().storage());
        return ChatAgentBinding{3, *id, std::nullopt, *updated};
      });
}

std::expected<std::optional<AgentRecord>, NativeDataError> active_agent_for_session(
    const DataStore& store, std::string_view session_id) {
  auto id = validate_entity_id(session_id, "chat_", kBindingEntity, "sessionId");
  if (!id) return std::unexpected(std::move(id.error()));
  const std::string sql = std::string(kAgentQuery) +
                          " JOIN chat_session_agents b ON b.agent_id=a.agent_id WHERE "
                          "b.session_id=?1 AND a.archived_at_ms IS NULL";
  return with_connection(
      store,
      [&](Connection& connection) -> std::expected<std::optional<AgentRecord>, NativeDataError> {
        auto agent = query_single_row(connection, sql, agent_row, *id);
        if (agent) return std::move(*agent);
        if (agent.error().kind == SqlErrorKind::no_row) return std::nullopt;
        return std::unexpected(agent.error().storage());
      });
}

std::expected<AgentModAccess, NativeDataError> agent_mod_access_for_session(
    const DataStore& store, std::string_view session_id) {
  auto agent = active_agent_for_session(store, session_id);
  if (!agent) return std::unexpected(std::move(agent.error()));
  if (!*agent) return AgentModAccess{};
  return AgentModAccess{(*agent)->use_all_enabled_mods, (*agent)->bound_mod_ids};
}

std::expected<bool, NativeDataError> agent_allows_mod_for_session(const DataStore& store,
                                                                  std::string_view session_id,
                                                                  std::string_view mod_id) {
  auto access = agent_mod_access_for_session(store, session_id);
  if (!access) return std::unexpected(std::move(access.error()));
  return access->use_all_enabled_mods ||
         std::ranges::find(access->bound_mod_ids, mod_id) != access->bound_mod_ids.end();
}

std::expected<std::uint64_t, NativeDataError> migrate_agent_avatar_tones(
    const DataStore& store, const std::map<std::string, std::uint8_t>& tones) {
  const bool out_of_bounds =
      tones.size() > kMaxToneEntries ||
      std::ranges::any_of(tones, [](const auto& entry) { return entry.second > 5; });
  if (out_of_bounds) {
    return std::unexpected(NativeDataError::make("agent_avatar_tone_invalid",
                                                 "avatar migration exceeds valid bounds"));
  }
  using Count = std::expected<std::uint64_t, NativeDataError>;
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Count {
        SqlResult<Transaction> transaction = Transaction::begin(connection);
        if (!transaction) return std::unexpected(transaction.error().storage());
        std::uint64_t changed = 0;
        for (const auto& [agent_id, tone] : tones) {
          auto id = validate_entity_id(agent_id, "agent_", kAgentEntity, "agentId");
          if (!id) return std::unexpected(std::move(id.error()));
          if (auto agent = select_agent(connection, *id); !agent) {
            return std::unexpected(std::move(agent.error()));
          }
          auto counted = execute_counted(
              connection,
              "UPDATE agents SET avatar_tone=?2 WHERE agent_id=?1 AND avatar_tone IS NULL", *id,
              std::int64_t{tone});
          if (!counted) return std::unexpected(std::move(counted.error()));
          changed += static_cast<std::uint64_t>(*counted);
        }
        if (auto committed = transaction->commit(); !committed) {
          return std::unexpected(committed.error().storage());
        }
        return changed;
      },
      [](const AccessFailure& failure) -> Count { return std::unexpected(failure.error); });
}

}  // namespace vask::data::store
