// The model usage ledger: one row per completed chat turn saying whether the on-device model or a
// cloud provider answered, which model, and the token counts when the model reported them; and
// the totals the interface shows.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"

namespace vask::data::store {

enum class ModelExecutionKind { local, cloud };

constexpr auto enum_texts(ModelExecutionKind) {
  using enum ModelExecutionKind;
  return std::to_array<foundation::EnumText<ModelExecutionKind>>(
      {{local, "local"}, {cloud, "cloud"}});
}

// The usage of one turn as the turn pipeline records it.
struct RecordModelUsage {
  std::string turn_id;
  std::string session_id;
  ModelExecutionKind execution_kind = ModelExecutionKind::local;
  std::optional<std::string> provider_id;
  std::string model_id;
  std::optional<std::uint64_t> input_tokens;
  std::optional<std::uint64_t> output_tokens;
  std::int64_t completed_at_ms = 0;
};

// Totals over the rows completed at or after `since_ms` (all rows when absent).
struct ModelUsageLedgerStats {
  std::optional<std::int64_t> since_ms;
  std::uint64_t total_local_turns = 0;
  std::uint64_t total_cloud_turns = 0;
  std::uint64_t local_input_tokens = 0;
  std::uint64_t local_output_tokens = 0;
  std::uint64_t cloud_input_tokens = 0;
  std::uint64_t cloud_output_tokens = 0;
  std::uint64_t cloud_turns_with_usage = 0;
  std::uint64_t cloud_turns_without_usage = 0;

  friend bool operator==(const ModelUsageLedgerStats&, const ModelUsageLedgerStats&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModelUsageLedgerStats;
    return open_record("ModelUsageLedgerStats", optional(&T::since_ms, "sinceMs"),
                       required(&T::total_local_turns, "totalLocalTurns"),
                       required(&T::total_cloud_turns, "totalCloudTurns"),
                       required(&T::local_input_tokens, "localInputTokens"),
                       required(&T::local_output_tokens, "localOutputTokens"),
                       required(&T::cloud_input_tokens, "cloudInputTokens"),
                       required(&T::cloud_output_tokens, "cloudOutputTokens"),
                       required(&T::cloud_turns_with_usage, "cloudTurnsWithUsage"),
                       required(&T::cloud_turns_without_usage, "cloudTurnsWithoutUsage"));
  }
};

// Records a turn's usage once; the identical record again succeeds and writes nothing, another
// record for the turn is "data_operation_conflict". Ids are checked ("turn_…", "chat_…", entity
// "model_usage"); both token counts or neither, each within signed 64 bits, and a non-negative
// time ("data_invalid_field"); the chat must exist ("data_not_found"). "data_lock_failed" when
// the write lock is broken.
std::expected<void, NativeDataError> record_model_usage(const DataStore& store,
                                                        RecordModelUsage usage);

// The ledger totals; a negative `since_ms` is "data_invalid_field".
std::expected<ModelUsageLedgerStats, NativeDataError> model_usage_ledger_stats(
    const DataStore& store, std::optional<std::int64_t> since_ms);

}  // namespace vask::data::store
