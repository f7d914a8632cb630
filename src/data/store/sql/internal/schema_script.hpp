// The one SQL script that creates the encrypted store's schema: every table of every subsystem
// that keeps data in the store, their indexes, the artifact link triggers and the seed rows.
// Each statement creates only what is missing or inserts with "INSERT OR IGNORE", so the script
// runs unchanged on every opening, on a new file and on an old one alike. The script is joined
// from the fragments of schema_fragments.hpp.
#pragma once

#include <expected>

#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

// Executes the whole script as one batch on `connection`, statement by statement, each committing
// on its own. Also switches foreign keys on for `connection` (the script's first statement).
// Requires: `connection` is open and keyed, outside a transaction, and its schema version row
// (if any) has been checked first (see schema.hpp). Fails with "data_storage_failed" and the
// database's text at the first failing statement; the statements before it stay applied.
std::expected<void, NativeDataError> apply_schema_script(Connection& connection);

}  // namespace vask::data::store
