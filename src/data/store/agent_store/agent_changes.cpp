#include "data/store/agent_store/agent_changes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "data/store/agent_store/agent_normalization.hpp"
#include "data/store/agent_store/agent_rows.hpp"
#include "data/store/agent_store/agent_writes.hpp"
#include "data/store/conversation/conversation_binding.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/memory_store/memory_store.hpp"
#include "data/store/sql/general_assistant.hpp"
#include "foundation/digest.hpp"
#include "foundation/record.hpp"

namespace vask::data::store {
namespace {

using foundation::Json;
using AgentValue = std::expected<AgentRecord, NativeDataError>;
using Status = std::expected<void, NativeDataError>;

constexpr std::size_t kNameMaxChars = 120;
constexpr std::size_t kDescriptionMaxChars = 4000;
constexpr std::size_t kInstructionsMaxChars = 32000;

// The fields create and update share, as the write stores them.
struct AgentFields {
  std::optional<std::uint8_t> avatar_tone;
  std::string name;
  std::string description;
  std::string instructions;
  ChatModelBinding binding;
  AgentModelPolicy model_policy;
  bool use_all_enabled_mods = true;
  std::vector<std::string> bound_mod_ids;
  AgentPersonality personality;
};

Status check_tone(const std::optional<std::uint8_t>& tone) {
  if (tone && *tone > 5) {
    return std::unexpected(
        NativeDataError::make("agent_avatar_tone_invalid", "avatar tone must be between 0 and 5"));
  }
  return {};
}

// Steps after the operation id, in the order their errors are reported.
template <class Request>
std::expected<AgentFields, NativeDataError> normalized_fields(Request& request) {
  AgentFields fields;
  fields.avatar_tone = request.avatar_tone;
  auto name = normalize_required(request.name, kNameMaxChars, kAgentEntity, "name");
  if (!name) return std::unexpected(std::move(name.error()));
  fields.name = std::move(*name);
  auto description =
      normalize_text(request.description, kDescriptionMaxChars, kAgentEntity, "description");
  if (!description) return std::unexpected(std::move(description.error()));
  fields.description = std::move(*description);
  auto instructions =
      normalize_required(request.instructions, kInstructionsMaxChars, kAgentEntity, "instructions");
  if (!instructions) return std::unexpected(std::move(instructions.error()));
  fields.instructions = std::move(*instructions);
  const ChatSessionRoutingMode mode = request.model_selection.mode;
  auto binding = normalize_chat_model_selection(request.model_selection, std::nullopt);
  if (!binding) return std::unexpected(std::move(binding.error()));
  fields.binding = std::move(*binding);
  auto policy = normalize_agent_model_policy(mode, fields.binding.provider_id,
                                             fields.binding.model_id, request.model_policy);
  if (!policy) return std::unexpected(std::move(policy.error()));
  fields.model_policy = *policy;
  fields.use_all_enabled_mods = request.use_all_enabled_mods;
  auto mods =
      normalize_bound_mod_ids(request.use_all_enabled_mods, std::move(request.bound_mod_ids));
  if (!mods) return std::unexpected(std::move(mods.error()));
  fields.bound_mod_ids = std::move(*mods);
  if (auto route = validate_agent_mod_route_policy(mode, fields.use_all_enabled_mods,
                                                   fields.bound_mod_ids.size());
      !route) {
    return std::unexpected(std::move(route.error()));
  }
  auto personality = normalize_personality(std::move(request.personality));
  if (!personality) return std::unexpected(std::move(personality.error()));
  fields.personality = std::move(*personality);
  return fields;
}

Json nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json request_object(const AgentFields& fields) {
  Json bound = Json::array();
  for (const auto& mod_id : fields.bound_mod_ids) bound.push_back(mod_id);
  return Json{{"name", fields.name},
              {"description", fields.description},
              {"instructions", fields.instructions},
              {"providerId", nullable(fields.binding.provider_id)},
              {"modelId", nullable(fields.binding.model_id)},
              {"modelPolicy", foundation::write_json_value(fields.model_policy)},
              {"useAllEnabledMods", fields.use_all_enabled_mods},
              {"boundModIds", std::move(bound)},
              {"personality", foundation::write_json_value(fields.personality)},
              {"avatarTone", fields.avatar_tone ? Json(*fields.avatar_tone) : Json(nullptr)}};
}

std::optional<std::int64_t> stored_tone(const std::optional<std::uint8_t>& tone) {
  if (!tone) return std::nullopt;
  return std::int64_t{*tone};
}

// The satellite rows of a create or update, then the ambient mod guidance the binding gives.
Status write_satellites(const DataStore& store, const AmbientModBudgetCheck& ambient_budget,
                        Connection& connection, std::string_view agent_id,
                        const AgentFields& fields, std::int64_t now_ms) {
  if (auto done = insert_agent_profile(connection, agent_id, fields.personality, now_ms); !done) {
    return done;
  }
  if (auto done = write_agent_model_policy(connection, agent_id, fields.model_policy, now_ms);
      !done) {
    return done;
  }
  if (auto done = write_agent_mod_policy(connection, agent_id, fields.use_all_enabled_mods,
                                         fields.bound_mod_ids, now_ms);
      !done) {
    return done;
  }
  if (ambient_budget) {
    if (auto within = ambient_budget(store, fields.bound_mod_ids, std::nullopt); !within) {
      return std::unexpected(NativeDataError::field(within.error().code, kAgentEntity,
                                                    "boundModIds", within.error().diagnostic));
    }
  }
  return {};
}

Status insert_imported_memories(Connection& connection, std::string_view agent_id,
                                const std::vector<std::string>& memories, std::int64_t now_ms) {
  const std::string session_id = "agent_import:" + std::string(agent_id);
  const std::string turn_id = "turn_agent_import_" + foundation::sha256_hex(agent_id).substr(0, 32);
  for (const auto& content : memories) {
    const std::string digest = foundation::sha256_hex(content);
    const std::string record_id =
        "memory_" + foundation::sha256_hex("agent-import:" + std::string(agent_id) + ":" + digest)
                        .substr(0, 32);
    SqlStatus done =
        execute_bound(connection,
                      "INSERT INTO internal_memory_records(record_id,scope,content,content_digest,"
                      "source_session_id,source_turn_id,source_goal_id,created_at_ms) "
                      "VALUES(?1,'global',?2,?3,?4,?5,'agent_import',?6) ON CONFLICT DO NOTHING",
                      record_id, content, digest, session_id, turn_id, now_ms);
    if (!done) return std::unexpected(done.error().storage());
  }
  return {};
}

struct Ids {
  std::string operation_id;
  std::string agent_id;
};

std::expected<Ids, NativeDataError> checked_ids(std::string_view operation_id,
                                                std::string_view agent_id) {
  auto operation = validate_operation_id(operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  auto agent = validate_entity_id(agent_id, "agent_", kAgentEntity, "agentId");
  if (!agent) return std::unexpected(std::move(agent.error()));
  return Ids{std::move(*operation), std::move(*agent)};
}

NativeDataError builtin(std::string_view diagnostic) {
  return NativeDataError::make("agent_builtin", diagnostic);
}

// Binds every chat of `agent_id` to the general assistant.
Status move_chats_to_assistant(Connection& connection, std::string_view agent_id,
                               std::int64_t now_ms) {
  return execute_mapped(connection,
                        "UPDATE chat_session_agents SET agent_id=?1,updated_at_ms=?2 WHERE "
                        "agent_id=?3",
                        "chat_agent_binding", kGeneralAssistantId, now_ms, agent_id);
}

}  // namespace

AgentMutation create_agent_with_imported_memories(const DataStore& store,
                                                  CreateAgentRequest request,
                                                  const std::vector<std::string>& memories,
                                                  const AmbientModBudgetCheck& ambient_budget) {
  std::vector<std::string> contents;
  for (const auto& memory : memories) {
    auto content = validate_memory_content(memory);
    if (!content) return std::unexpected(std::move(content.error()));
    contents.push_back(std::move(*content));
  }
  if (auto tone = check_tone(request.avatar_tone); !tone) {
    return std::unexpected(std::move(tone.error()));
  }
  auto operation_id = validate_operation_id(request.operation_id);
  if (!operation_id) return std::unexpected(std::move(operation_id.error()));
  auto fields = normalized_fields(request);
  if (!fields) return std::unexpected(std::move(fields.error()));
  Json value = request_object(*fields);
  if (!contents.empty()) value["importedMemories"] = contents;
  return mutate<AgentRecord>(
      store, *operation_id, "agent.create", kAgentEntity, value,
      [&](const MutationContext& context) -> AgentValue {
        Connection& connection = context.connection;
        const std::string agent_id(context.entity_id);
        if (auto inserted = execute_mapped(
                connection,
                "INSERT INTO agents(agent_id,name,description,instructions,provider_id,model_id,"
                "created_at_ms,updated_at_ms,avatar_tone) VALUES(?1,?2,?3,?4,?5,?6,?7,?7,?8)",
                kAgentEntity, agent_id, fields->name, fields->description, fields->instructions,
                fields->binding.provider_id, fields->binding.model_id, context.now_ms,
                stored_tone(fields->avatar_tone));
            !inserted) {
          return std::unexpected(std::move(inserted.error()));
        }
        if (auto done = insert_imported_memories(connection, agent_id, contents, context.now_ms);
            !done) {
          return std::unexpected(std::move(done.error()));
        }
        if (auto done = write_satellites(store, ambient_budget, connection, agent_id, *fields,
                                         context.now_ms);
            !done) {
          return std::unexpected(std::move(done.error()));
        }
        return select_agent(connection, agent_id);
      });
}

AgentMutation update_agent(const DataStore& store, UpdateAgentRequest request,
                           const AmbientModBudgetCheck& ambient_budget) {
  if (auto tone = check_tone(request.avatar_tone); !tone) {
    return std::unexpected(std::move(tone.error()));
  }
  auto ids = checked_ids(request.operation_id, request.agent_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  auto fields = normalized_fields(request);
  if (!fields) return std::unexpected(std::move(fields.error()));
  Json value = request_object(*fields);
  value["agentId"] = ids->agent_id;
  value["favorited"] = request.favorited;
  return mutate_existing<AgentRecord>(
      store, ids->operation_id, "agent.update", kAgentEntity, ids->agent_id, value,
      [&](const MutationContext& context) -> AgentValue {
        Connection& connection = context.connection;
        if (auto updated = update_one(
                connection,
                "UPDATE agents SET name=?2,description=?3,instructions=?4,provider_id=?5,"
                "model_id=?6,favorited=?7,updated_at_ms=?8,avatar_tone=COALESCE(?9,avatar_tone) "
                "WHERE agent_id=?1",
                kAgentEntity, ids->agent_id, fields->name, fields->description,
                fields->instructions, fields->binding.provider_id, fields->binding.model_id,
                std::int64_t{request.favorited ? 1 : 0}, context.now_ms,
                stored_tone(fields->avatar_tone));
            !updated) {
          return std::unexpected(std::move(updated.error()));
        }
        if (auto done = write_satellites(store, ambient_budget, connection, ids->agent_id, *fields,
                                         context.now_ms);
            !done) {
          return std::unexpected(std::move(done.error()));
        }
        return select_agent(connection, ids->agent_id);
      });
}

AgentMutation archive_agent(const DataStore& store, ArchiveAgentRequest request) {
  auto ids = checked_ids(request.operation_id, request.agent_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  if (ids->agent_id == kGeneralAssistantId) {
    return std::unexpected(builtin("the built-in general assistant cannot be archived"));
  }
  const Json value = {{"agentId", ids->agent_id}, {"archived", request.archived}};
  return mutate_existing<AgentRecord>(
      store, ids->operation_id, "agent.archive", kAgentEntity, ids->agent_id, value,
      [&](const MutationContext& context) -> AgentValue {
        Connection& connection = context.connection;
        if (auto updated = update_one(connection,
                                      "UPDATE agents SET archived_at_ms=CASE WHEN ?2=1 THEN ?3 "
                                      "ELSE NULL END,updated_at_ms=?3 WHERE agent_id=?1",
                                      kAgentEntity, ids->agent_id,
                                      std::int64_t{request.archived ? 1 : 0}, context.now_ms);
            !updated) {
          return std::unexpected(std::move(updated.error()));
        }
        if (request.archived) {
          if (auto moved = move_chats_to_assistant(connection, ids->agent_id, context.now_ms);
              !moved) {
            return std::unexpected(std::move(moved.error()));
          }
        }
        return select_agent(connection, ids->agent_id);
      });
}

std::expected<MutationResult<AgentRemovalRecord>, NativeDataError> delete_agent(
    const DataStore& store, DeleteAgentRequest request) {
  auto ids = checked_ids(request.operation_id, request.agent_id);
  if (!ids) return std::unexpected(std::move(ids.error()));
  if (ids->agent_id == kGeneralAssistantId) {
    return std::unexpected(builtin("the built-in general assistant cannot be deleted"));
  }
  const Json value = {{"agentId", ids->agent_id}};
  return mutate_existing<AgentRemovalRecord>(
      store, ids->operation_id, "agent.delete", kAgentEntity, ids->agent_id, value,
      [&](const MutationContext& context) -> std::expected<AgentRemovalRecord, NativeDataError> {
        Connection& connection = context.connection;
        if (auto found =
                require_exists(connection, "agents", "agent_id", ids->agent_id, kAgentEntity);
            !found) {
          return std::unexpected(std::move(found.error()));
        }
        if (auto moved = move_chats_to_assistant(connection, ids->agent_id, context.now_ms);
            !moved) {
          return std::unexpected(std::move(moved.error()));
        }
        auto deleted =
            execute_counted(connection, "DELETE FROM agents WHERE agent_id=?1", ids->agent_id);
        if (!deleted) return std::unexpected(std::move(deleted.error()));
        if (*deleted != 1) return std::unexpected(NativeDataError::not_found(kAgentEntity));
        return AgentRemovalRecord{3, ids->agent_id, true, context.now_ms};
      });
}

}  // namespace vask::data::store
