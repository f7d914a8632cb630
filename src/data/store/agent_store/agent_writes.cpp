#include "data/store/agent_store/agent_writes.hpp"

#include <optional>
#include <string>

#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"

namespace vask::data::store {
namespace {

std::optional<std::int64_t> widened(const std::optional<std::uint32_t>& value) {
  if (!value) return std::nullopt;
  return static_cast<std::int64_t>(*value);
}

}  // namespace

std::expected<void, NativeDataError> insert_agent_profile(Connection& connection,
                                                          std::string_view agent_id,
                                                          const AgentPersonality& personality,
                                                          std::int64_t updated_at_ms) {
  const std::string traits =
      foundation::write_compact_json(foundation::write_json_value(personality.traits));
  const std::string template_id(foundation::enum_text(personality.template_id));
  return execute_mapped(
      connection,
      "INSERT INTO agent_profiles(agent_id,template_id,identity_text,communication_style,"
      "traits_json,values_text,boundaries_text,updated_at_ms) VALUES(?1,?2,?3,?4,?5,?6,?7,?8) "
      "ON CONFLICT(agent_id) DO UPDATE SET template_id=excluded.template_id,"
      "identity_text=excluded.identity_text,communication_style=excluded.communication_style,"
      "traits_json=excluded.traits_json,values_text=excluded.values_text,"
      "boundaries_text=excluded.boundaries_text,updated_at_ms=excluded.updated_at_ms",
      "agent_profile", agent_id, template_id, personality.identity, personality.communication_style,
      traits, personality.values, personality.boundaries, updated_at_ms);
}

std::expected<void, NativeDataError> write_agent_mod_policy(
    Connection& connection, std::string_view agent_id, bool use_all_enabled_mods,
    std::span<const std::string> bound_mod_ids, std::int64_t updated_at_ms) {
  for (const auto& mod_id : bound_mod_ids) {
    if (auto found = require_exists(connection, "installed_mods", "mod_id", mod_id, "mod");
        !found) {
      return found;
    }
  }
  if (auto policy = execute_mapped(
          connection,
          "INSERT INTO agent_mod_policies(agent_id,use_all_enabled,updated_at_ms) "
          "VALUES(?1,?2,?3) ON CONFLICT(agent_id) DO UPDATE SET "
          "use_all_enabled=excluded.use_all_enabled,updated_at_ms=excluded.updated_at_ms",
          "agent_mod_policy", agent_id, std::int64_t{use_all_enabled_mods ? 1 : 0}, updated_at_ms);
      !policy) {
    return policy;
  }
  if (SqlStatus cleared =
          execute_bound(connection, "DELETE FROM agent_mod_bindings WHERE agent_id=?1", agent_id);
      !cleared) {
    return std::unexpected(cleared.error().storage());
  }
  for (const auto& mod_id : bound_mod_ids) {
    if (auto bound = execute_mapped(connection,
                                    "INSERT INTO agent_mod_bindings(agent_id,mod_id,bound_at_ms) "
                                    "VALUES(?1,?2,?3)",
                                    "agent_mod_binding", agent_id, mod_id, updated_at_ms);
        !bound) {
      return bound;
    }
  }
  return {};
}

std::expected<void, NativeDataError> write_agent_model_policy(Connection& connection,
                                                              std::string_view agent_id,
                                                              const AgentModelPolicy& policy,
                                                              std::int64_t updated_at_ms) {
  return execute_mapped(
      connection,
      "INSERT INTO agent_model_policies(agent_id,context_limit_tokens,max_output_tokens,"
      "updated_at_ms) VALUES(?1,?2,?3,?4) ON CONFLICT(agent_id) DO UPDATE SET "
      "context_limit_tokens=excluded.context_limit_tokens,"
      "max_output_tokens=excluded.max_output_tokens,updated_at_ms=excluded.updated_at_ms",
      "agent_model_policy", agent_id, widened(policy.context_limit_tokens),
      widened(policy.max_output_tokens), updated_at_ms);
}

}  // namespace vask::data::store
