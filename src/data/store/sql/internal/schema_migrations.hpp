// The column migrations that bring tables made by older scripts to the current shape. The schema
// script never changes a table that exists, so columns and checks added later arrive here; each
// step reads the live table first and does nothing when its change is already there.
#pragma once

#include <cstdint>
#include <expected>

#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

// Runs the fixed sequence, stopping at the first error:
//   1. agents.avatar_tone
//   2. chat_sessions.custom_name with its back-fill (one transaction: the column never appears
//      without the back-fill)
//   3. chat_sessions.context_limit_tokens
//   4. local_mcp_servers.launch_arguments_json
//   5. chat_attachments.document_metadata_json
//   6. workflow_routines.watchdog_condition_json, then watchdog_state_json, each on its own
//   7. schedules.timezone
//   8. the four-value appearance palette of profile_settings (table rebuilt)
//   9. the markdown and text formats of project_documents (table rebuilt, chunks kept)
//  10. stamps zelk2_schema.created_at_ms with `now_ms` when it still holds the seed's 0.
// Steps share no transaction: a failure keeps the earlier steps' changes, and the next opening
// starts the sequence again. A rebuild that fails leaves its old table untouched.
// Requires: apply_schema_script has run on `connection`, outside a transaction; `now_ms` is the
// current Unix time in milliseconds, not negative.
// Fails with "data_storage_failed" and the database's text.
std::expected<void, NativeDataError> run_column_migrations(Connection& connection,
                                                           std::int64_t now_ms);

}  // namespace vask::data::store
