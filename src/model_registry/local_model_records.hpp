// The records of on-device language models: the listed form of a model, the binding that the
// turn runtime loads, and what inspecting a user's GGUF file yields. The built-in assistant
// model is never stored; its record and binding come from here.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/record.hpp"
#include "model_download/model_manifest.hpp"

namespace vask::model_registry {

inline constexpr std::string_view kBuiltInModelId = "gemma-4-e2b-it-qat-q4_0";

// How a model's file looked when last examined.
enum class LocalModelState { ready, missing, changed };

constexpr auto enum_texts(LocalModelState) {
  using enum LocalModelState;
  return std::to_array<foundation::EnumText<LocalModelState>>(
      {{ready, "ready"}, {missing, "missing"}, {changed, "changed"}});
}

// A model as the interface lists it. The written key order is fixed.
struct LocalModelRecord {
  std::string model_id;
  std::string display_name;
  std::string architecture;
  std::uint64_t byte_length = 0;
  LocalModelState state = LocalModelState::missing;
  bool is_default = false;
  bool built_in = false;
  std::uint64_t assignment_count = 0;
  std::int64_t added_at_ms = 0;
  std::int64_t verified_at_ms = 0;

  friend bool operator==(const LocalModelRecord&, const LocalModelRecord&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = LocalModelRecord;
    return open_record("LocalModelRecord",
                       required(&T::model_id, "modelId"),
                       required(&T::display_name, "displayName"),
                       required(&T::architecture, "architecture"),
                       required(&T::byte_length, "byteLength"),
                       required(&T::state, "state"),
                       required(&T::is_default, "isDefault"),
                       required(&T::built_in, "builtIn"),
                       required(&T::assignment_count, "assignmentCount"),
                       required(&T::added_at_ms, "addedAtMs"),
                       required(&T::verified_at_ms, "verifiedAtMs"));
  }
};

// What the turn runtime loads. A registered model names its file and the digest it was
// verified with; the built-in model has neither (model supply verifies its file).
struct LocalModelBinding {
  std::string model_id;
  std::string architecture;
  std::filesystem::path canonical_path;
  std::string sha256;  // 64 lower-case hex digits; empty for the built-in model
  bool built_in = false;

  friend bool operator==(const LocalModelBinding&, const LocalModelBinding&) = default;
};

// A GGUF file the user picked, with the identity it had when it was inspected.
struct InspectedLocalModel {
  std::string model_id;  // "local_model_" and 24 hex digits derived from the file's digest
  std::string display_name;
  std::string architecture;
  std::filesystem::path canonical_path;
  std::string sha256;
  std::uint64_t byte_length = 0;
  std::int64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;
  std::int64_t added_at_ms = 0;
  std::int64_t verified_at_ms = 0;

  friend bool operator==(const InspectedLocalModel&, const InspectedLocalModel&) = default;
};

// The built-in model's record: state "missing", default, built in, never assigned or verified,
// and the byte length of the manifest's assistant artifact (0 when the manifest does not read,
// lacks the artifact or does not pin it). Never fails.
LocalModelRecord built_in_record();

// The same, with the byte length taken from `manifest`.
LocalModelRecord built_in_record(const model_supply::ModelManifest& manifest);

// The fixed binding of the built-in model: architecture "gemma4", no path, no digest.
LocalModelBinding built_in_binding();

}  // namespace vask::model_registry
