// The satellite rows of an agent, written inside the caller's transaction after its input has
// been normalised: the profile, the model policy, and the mod policy with its bindings.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "data/agent_records.hpp"
#include "data/native_data_error.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/row_mapping.hpp"

namespace vask::data::store {

// Runs one statement with `params`; a constraint violation is "data_conflict" naming `entity`,
// any other failure "data_storage_failed".
template <class... Params>
std::expected<void, NativeDataError> execute_mapped(Connection& connection, std::string_view sql,
                                                    std::string_view entity,
                                                    const Params&... params) {
  SqlStatus done = execute_bound(connection, sql, params...);
  if (!done) return std::unexpected(map_constraint(entity, done.error()));
  return {};
}

// Upserts the agent's profile. "data_conflict" ("agent_profile") or "data_storage_failed".
std::expected<void, NativeDataError> insert_agent_profile(Connection& connection,
                                                          std::string_view agent_id,
                                                          const AgentPersonality& personality,
                                                          std::int64_t updated_at_ms);

// Every mod must be installed ("data_not_found" for "mod" before anything is written); then the
// policy row is upserted and the bindings replaced, all stamped `updated_at_ms`.
std::expected<void, NativeDataError> write_agent_mod_policy(
    Connection& connection, std::string_view agent_id, bool use_all_enabled_mods,
    std::span<const std::string> bound_mod_ids, std::int64_t updated_at_ms);

// Upserts the agent's token limits; an absent limit is stored as NULL.
std::expected<void, NativeDataError> write_agent_model_policy(Connection& connection,
                                                              std::string_view agent_id,
                                                              const AgentModelPolicy& policy,
                                                              std::int64_t updated_at_ms);

}  // namespace vask::data::store
