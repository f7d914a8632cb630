// The check that a registered model's file is still the one the user added, run before every
// load: same path, a non-empty regular file, and the SHA-256 it was registered with.
#pragma once

#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "model_registry/local_model_records.hpp"

namespace vask::model_registry {

inline constexpr std::string_view kLocalModelMissing = "local_model_missing";
inline constexpr std::string_view kLocalModelMissingDiagnostic =
    "the registered local model is missing";
inline constexpr std::string_view kLocalModelChanged = "local_model_changed";
inline constexpr std::string_view kLocalModelChangedDiagnostic =
    "the registered local model no longer matches its verified digest";

// Succeeds at once for a built-in binding. Otherwise checks the SHA-256 of the file at the
// binding's path (symbolic links followed) on every call, reading the file again only when its
// identity changed since it was last hashed (model_file_digests). Errors:
//  - local_model_missing when the path's metadata cannot be read;
//  - local_model_changed when it is not a regular file, is empty, or its lower-case hex SHA-256
//    differs from the binding's digest;
//  - the digest's own read error ("file_open_failed" or "file_read_failed", with its message)
//    when the file cannot be read while hashing.
std::expected<void, data::NativeDataError> verify_binding(const LocalModelBinding& binding);

}  // namespace vask::model_registry
