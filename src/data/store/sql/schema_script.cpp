#include "data/store/sql/internal/schema_script.hpp"

#include <string>
#include <string_view>

#include "data/store/sql/internal/schema_fragments.hpp"

namespace vask::data::store {

namespace schema_fragments {
namespace {

// The script's one fixed order. A reference to a table declared further down is resolved when
// rows are written, not when the referencing table is declared.
using Fragment = std::string_view (*)();
constexpr Fragment kScriptOrder[] = {
    store_version_table,
    project_tables,
    chat_session_tables,
    project_deletion_table,
    chat_message_table,
    chat_attachment_table,
    completed_turn_table,
    trusted_fact_set_table,
    usage_and_routing_tables,
    profile_tables,
    local_model_tables,
    cloud_provider_tables,
    installed_mod_table,
    artifact_tables,
    workflow_tables,
    journal_table,
    first_table_indexes,
    schedule_tables,
    seed_rows,
    telemetry_table,
    pending_attachment_deletion_table,
    analytics_consent_table,
    agent_tables,
    mod_package_table,
    remote_connection_tables,
    memory_table,
    activity_table,
    mcp_setup_tables,
    project_chunk_index_tables,
};

std::string whole_script() {
  std::string script;
  for (Fragment fragment : kScriptOrder) script += fragment();
  return script;
}

}  // namespace
}  // namespace schema_fragments

std::expected<void, NativeDataError> apply_schema_script(Connection& connection) {
  if (SqlStatus done = connection.execute_batch(schema_fragments::whole_script().c_str()); !done) {
    return std::unexpected(done.error().storage());
  }
  return {};
}

}  // namespace vask::data::store
