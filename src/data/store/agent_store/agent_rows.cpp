#include "data/store/agent_store/agent_rows.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "data/store/conversation/conversation_binding.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "provider_catalog/built_in_providers.hpp"

namespace vask::data::store {

const std::string_view kAgentQuery =
    "SELECT a.agent_id,a.name,a.description,a.instructions,a.provider_id,a.model_id,a.favorited,"
    "a.archived_at_ms,a.created_at_ms,a.updated_at_ms,COALESCE(p.template_id,'custom'),"
    "COALESCE(p.identity_text,''),COALESCE(p.communication_style,''),"
    "COALESCE(p.traits_json,'[]'),COALESCE(p.values_text,''),COALESCE(p.boundaries_text,''),"
    "mp.context_limit_tokens,mp.max_output_tokens,COALESCE(mop.use_all_enabled,1),"
    "COALESCE((SELECT json_group_array(mod_id) FROM (SELECT b.mod_id AS mod_id FROM "
    "agent_mod_bindings b WHERE b.agent_id=a.agent_id ORDER BY b.mod_id)),'[]'),a.avatar_tone "
    "FROM agents a LEFT JOIN agent_profiles p ON p.agent_id=a.agent_id LEFT JOIN "
    "agent_model_policies mp ON mp.agent_id=a.agent_id LEFT JOIN agent_mod_policies mop ON "
    "mop.agent_id=a.agent_id";

namespace {

SqlError unreadable(std::string_view field) {
  return sql_decode_error(NativeDataError::corrupt(kAgentEntity, field));
}

// A stored agent's routing mode: a cloud pair must name an open provider, or a built-in one
// offering the model; a model alone must be local.
SqlResult<ChatSessionRoutingMode> routing_mode(const std::optional<std::string>& provider_id,
                                               const std::optional<std::string>& model_id) {
  if (!provider_id && !model_id) return ChatSessionRoutingMode::automatic;
  if (!provider_id) {
    if (is_local_model_id(*model_id)) return ChatSessionRoutingMode::on_device;
    return std::unexpected(unreadable("modelId"));
  }
  if (is_open_provider(*provider_id)) return ChatSessionRoutingMode::cloud;
  auto entry = provider_catalog::provider(*provider_id);
  if (entry && model_id) {
    for (const auto& model : (*entry)->models) {
      if (model.model_id == *model_id) return ChatSessionRoutingMode::cloud;
    }
  }
  return std::unexpected(unreadable("providerId"));
}

template <class T>
SqlResult<T> decoded_json(const std::string& text, std::string_view field) {
  auto parsed = foundation::read_json(text);
  if (!parsed) return std::unexpected(unreadable(field));
  auto value = foundation::read_json_value<T>(*parsed);
  if (!value) return std::unexpected(unreadable(field));
  return std::move(*value);
}

template <class Unsigned>
SqlResult<std::optional<Unsigned>> bounded(const std::optional<std::int64_t>& value,
                                           std::string_view field) {
  if (!value) return std::nullopt;
  if (*value < 0 || static_cast<std::uint64_t>(*value) > std::numeric_limits<Unsigned>::max()) {
    return std::unexpected(unreadable(field));
  }
  return static_cast<Unsigned>(*value);
}

}  // namespace

SqlResult<AgentRecord> agent_row(const Statement& row) {
  auto columns = read_columns<std::string, std::string, std::string, std::string,
                              std::optional<std::string>, std::optional<std::string>, std::int64_t,
                              std::optional<std::int64_t>, std::int64_t, std::int64_t, std::string,
                              std::string, std::string, std::string, std::string, std::string,
                              std::optional<std::int64_t>, std::optional<std::int64_t>,
                              std::int64_t, std::string, std::optional<std::int64_t>>(row);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto& [agent_id, name, description, instructions, provider_id, model_id, favorited,
         archived_at_ms, created_at_ms, updated_at_ms, template_text, identity, style, traits,
         values, boundaries, context_limit, max_output, use_all, bound_mods, tone] = *columns;
  AgentRecord record;
  auto mode = routing_mode(provider_id, model_id);
  if (!mode) return std::unexpected(std::move(mode.error()));
  record.routing_mode = *mode;
  auto avatar = bounded<std::uint8_t>(tone, "avatarTone");
  if (!avatar) return std::unexpected(std::move(avatar.error()));
  record.avatar_tone = *avatar;
  record.agent_id = std::move(agent_id);
  record.name = std::move(name);
  record.description = std::move(description);
  record.instructions = std::move(instructions);
  auto template_id = foundation::find_enum<AgentPersonalityTemplate>(template_text);
  if (!template_id) return std::unexpected(unreadable("templateId"));
  record.personality.template_id = *template_id;
  record.personality.identity = std::move(identity);
  record.personality.communication_style = std::move(style);
  auto trait_list = decoded_json<std::vector<AgentTrait>>(traits, "traits");
  if (!trait_list) return std::unexpected(std::move(trait_list.error()));
  record.personality.traits = std::move(*trait_list);
  record.personality.values = std::move(values);
  record.personality.boundaries = std::move(boundaries);
  auto context = bounded<std::uint32_t>(context_limit, "contextLimitTokens");
  if (!context) return std::unexpected(std::move(context.error()));
  auto output = bounded<std::uint32_t>(max_output, "maxOutputTokens");
  if (!output) return std::unexpected(std::move(output.error()));
  record.model_policy = AgentModelPolicy{*context, *output};
  record.use_all_enabled_mods = use_all != 0;
  auto mods = decoded_json<std::vector<std::string>>(bound_mods, "boundModIds");
  if (!mods) return std::unexpected(std::move(mods.error()));
  record.bound_mod_ids = std::move(*mods);
  record.provider_id = std::move(provider_id);
  record.model_id = std::move(model_id);
  record.favorited = favorited != 0;
  record.archived_at_ms = archived_at_ms;
  record.created_at_ms = created_at_ms;
  record.updated_at_ms = updated_at_ms;
  return record;
}

std::expected<AgentRecord, NativeDataError> select_agent(Connection& connection,
                                                         std::string_view agent_id) {
  const std::string sql = std::string(kAgentQuery) + " WHERE a.agent_id=?1";
  auto record = query_single_row(connection, sql, agent_row, agent_id);
  if (record) return std::move(*record);
  if (record.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found(kAgentEntity));
  }
  return std::unexpected(record.error().storage());
}

std::expected<std::vector<AgentRecord>, NativeDataError> list_agents(const DataStore& store,
                                                                     bool include_archived) {
  const std::string sql =
      std::string(kAgentQuery) +
      " WHERE (?1=1 OR a.archived_at_ms IS NULL) ORDER BY a.favorited DESC,a.updated_at_ms "
      "DESC,a.agent_id";
  return with_connection(
      store,
      [&](Connection& connection) -> std::expected<std::vector<AgentRecord>, NativeDataError> {
        auto rows = query_rows(connection, sql, agent_row, std::int64_t{include_archived ? 1 : 0});
        if (!rows) return std::unexpected(rows.error().storage());
        return std::move(*rows);
      });
}

}  // namespace vask::data::store
