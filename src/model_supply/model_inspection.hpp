// Inspecting a GGUF file the user picked before it is registered as a local model: what it is
// (architecture and name from its metadata), what it holds (SHA-256) and where it lives (its
// canonical path and file identity).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"
#include "model_registry/local_model_records.hpp"

namespace vask::model_supply {

inline constexpr std::string_view kLocalModelInvalid = "local_model_invalid";
inline constexpr std::string_view kDefaultLocalModelName = "Local model";
inline constexpr std::size_t kMaxDisplayNameCharacters = 160;

// `name` trimmed of white space and cut to kMaxDisplayNameCharacters characters; "Local model"
// when nothing is left or the text is not UTF-8.
std::string clean_display_name(std::string_view name);

// Inspects the file at `picked` (symbolic links resolved): a non-empty regular file starting with
// the GGUF magic whose metadata reads and names `general.architecture`, and whose tensor data
// ends within the file; the display name is
// `general.name` cleaned. Hashes the whole file; the id is "local_model_" and the digest's first
// 24 hex digits. Added-at and verified-at are `now_ms`.
// Errors: local_model_invalid for anything that is not such a file, or a file that changed while
// it was hashed; the digest's read errors. Diagnostics never name the path.
std::expected<model_registry::InspectedLocalModel, data::NativeDataError> inspect_local_model(
    const std::filesystem::path& picked, std::int64_t now_ms);

}  // namespace vask::model_supply
