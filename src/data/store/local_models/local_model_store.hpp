// The store's side of the on-device models: turning a model id into the verified binding that
// the turn runtime loads. The built-in model is never a row; registered models are.
#pragma once

#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "model_registry/local_model_records.hpp"

namespace vask::data::store::local_model_store {

// The built-in id gives the fixed built-in binding without reading the database. Any other id is
// read from local_models (no lock) and its file verified by hashing it. Errors: data_not_found
// (entity kind "local_model") for an unknown id; local_model_missing; local_model_changed; the
// file's read errors; data_storage_failed.
std::expected<model_registry::LocalModelBinding, NativeDataError> resolve_local_model(
    const DataStore& store, std::string_view model_id);

}  // namespace vask::data::store::local_model_store
