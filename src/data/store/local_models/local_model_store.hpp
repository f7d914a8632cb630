// The registry of on-device language models: the user's registered GGUF files (rows of
// local_models) beside the built-in model (never a row), one default among all of them, and the
// verified binding that the turn runtime loads.
//
// Thread safety: writers (upsert, rename, set default, replace, reverify, remove) take the store's
// write lock for their database work and open their own connection under it; readers take no
// lock. Every file hash (resolution) runs before the lock is taken. None of these writes is
// recorded in the mutation journal.
//
// The built-in model is the default exactly when no row has is_default = 1; the writers keep at
// most one row marked. Every error is a NativeDataError; a poisoned write lock is data_lock_failed
// ("model registry lock unavailable"), a database failure data_storage_failed.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "data/store/sql/connection.hpp"
#include "data/store/sql/sql_error.hpp"
#include "data/store/sql/statement.hpp"
#include "model_registry/local_model_records.hpp"
#include "model_registry/model_connection_records.hpp"

namespace vask::data::store::local_model_store {

inline constexpr std::string_view kLocalModelBuiltin = "local_model_builtin";
inline constexpr std::string_view kLocalModelInUse = "local_model_in_use";
inline constexpr std::string_view kLocalModelDuplicate = "local_model_duplicate";
inline constexpr std::string_view kLocalModelEntity = "local_model";

// The state of a registered file from its metadata alone (symbolic links followed, no hashing):
// missing when the metadata cannot be read; ready when it is a regular file whose size, device,
// inode and modification time equal the recorded ones; changed otherwise.
model_registry::LocalModelState local_model_file_state(const std::filesystem::path& path,
                                                       std::uint64_t byte_length,
                                                       std::int64_t device, std::uint64_t inode,
                                                       std::int64_t modified_seconds,
                                                       std::int64_t modified_nanoseconds);

// Maps a row of the 13 columns of local_models in table order: builtIn false, assignmentCount 0,
// state from local_model_file_state.
SqlResult<model_registry::LocalModelRecord> local_model_row(const Statement& row);

// The registered model `model_id`. Errors: data_not_found (entity kind "local_model"), storage.
std::expected<model_registry::LocalModelRecord, NativeDataError> select_local_model(
    Connection& connection, std::string_view model_id);

// Model supply's built-in record with the display-name override, when one is stored.
std::expected<model_registry::LocalModelRecord, NativeDataError> select_built_in_model(
    Connection& connection);

// Agents and chat sessions that name the on-device model `model_id`; profileDefault is false
// (the profile's default names cloud providers only).
std::expected<model_registry::ModelDependencySummary, NativeDataError> local_model_dependencies(
    Connection& connection, std::string_view model_id);

// The built-in model first (default unless a row is marked), then every row, the marked one
// first, then by lower-cased display name and id, each with its agents + chats as
// assignmentCount. Checks files by metadata only. Any failure fails the whole listing.
std::expected<std::vector<model_registry::LocalModelRecord>, NativeDataError> list_local_models(
    const DataStore& store);

// Registers an inspected file. A new id becomes the default when no row is marked; an existing id
// keeps its display name, registration time and mark and takes the new file identity and
// verification time. Errors: a table check (e.g. the path registered under another id) fails as
// data_storage_failed.
std::expected<model_registry::LocalModelRecord, NativeDataError> upsert_local_model(
    const DataStore& store, const model_registry::InspectedLocalModel& model);

// Renames a model; the built-in one through its override row. Requires: `display_name` already
// cleaned by the caller (the table's checks still apply). Errors: data_not_found.
std::expected<model_registry::LocalModelRecord, NativeDataError> rename_local_model(
    const DataStore& store, std::string_view model_id, std::string_view display_name);

// Makes `model_id` the one default. A registered model is resolved (its file hashed) first.
// Errors: those of resolve_local_model; data_not_found.
std::expected<model_registry::LocalModelRecord, NativeDataError> set_default_local_model(
    const DataStore& store, std::string_view model_id);

// Points the registered `model_id` at another inspected file, keeping its id, registration time
// and mark. Errors: local_model_builtin for the built-in model; data_not_found;
// local_model_duplicate when another row has the new path.
std::expected<model_registry::LocalModelRecord, NativeDataError> replace_local_model(
    const DataStore& store, std::string_view model_id,
    const model_registry::InspectedLocalModel& model);

// Reads the whole file again, whatever its identity says, checks its SHA-256 and stamps the
// verification time. The built-in model is returned as it
// stands, nothing written. Errors: those of resolve_local_model.
std::expected<model_registry::LocalModelRecord, NativeDataError> reverify_local_model(
    const DataStore& store, std::string_view model_id);

// Removes `model_id`, first moving its agents and chats to `replacement_id` when given (a
// replacement equal to `model_id` counts as none). A removed default passes its mark to the
// replacement, or without one to the oldest remaining row. True when a row was deleted.
// Errors: local_model_builtin for the built-in model; the replacement's resolution errors;
// local_model_in_use when something names the model and no replacement is given. A failure
// rolls everything back.
std::expected<bool, NativeDataError> remove_local_model(
    const DataStore& store, std::string_view model_id,
    std::optional<std::string_view> replacement_id);

// The registered `model_id` as stored (no lock), its file not checked. Errors: data_not_found
// (entity kind "local_model"); data_storage_failed.
std::expected<model_registry::LocalModelBinding, NativeDataError> registered_binding(
    const DataStore& store, std::string_view model_id);

// The built-in id gives the fixed built-in binding without reading the database. Any other id is
// read from local_models (no lock) and its file checked against the stored SHA-256 by the binding
// check, which reads the file again only when its identity changed since it was last hashed.
// Errors: data_not_found (entity kind "local_model") for an unknown id; local_model_missing;
// local_model_changed; the file's read errors; data_storage_failed.
std::expected<model_registry::LocalModelBinding, NativeDataError> resolve_local_model(
    const DataStore& store, std::string_view model_id);

// The verified binding of the default model (the built-in one when no row is marked). A marked
// model whose file is missing or changed fails; there is no fall-back. Errors: as
// resolve_local_model.
std::expected<model_registry::LocalModelBinding, NativeDataError> default_local_model(
    const DataStore& store);

}  // namespace vask::data::store::local_model_store
