// How many tokens of context the on-device model may use on this machine, chosen from physical
// memory alone, with the default output budgets that follow from that size. Pure values; the
// JSON form comes from the field list (foundation/record.hpp), absent optionals written as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/record.hpp"

namespace vask::context_capacity {

inline constexpr std::uint32_t kMinimumContextTokens = 4096;
inline constexpr std::uint32_t kBackendMaxContextTokens = 32768;
inline constexpr std::uint32_t kModelMaxContextTokens = 131072;
// The least context the content model runs with: the on-device selection contract of an agent
// turn with a full saved-memory document and one message fits it at every hardware row's own
// output budget (measured by the selection tests).
inline constexpr std::uint32_t kContentModelContextFloorTokens = 10240;

inline constexpr std::string_view kRequestedContextUnqualified =
    "local_completion_requested_context_unqualified";
inline constexpr std::string_view kContextCapacityPreflight =
    "local_completion_context_capacity_preflight";
inline constexpr std::string_view kContextCapacityFallback =
    "local_completion_context_capacity_fallback";

struct LocalContextCapacity {
  std::uint16_t schema_version = 1;
  std::uint32_t model_max_context_tokens = kModelMaxContextTokens;
  std::optional<std::string> model_sha256;
  std::uint32_t backend_max_context_tokens = kBackendMaxContextTokens;
  std::uint64_t observed_physical_memory_gb = 0;
  bool physical_memory_available = false;
  std::optional<bool> acceleration_available;
  std::uint32_t hardware_qualified_context_tokens = kMinimumContextTokens;
  std::optional<std::uint32_t> requested_context_tokens;
  std::uint32_t effective_context_tokens = kMinimumContextTokens;
  std::uint32_t default_tool_output_tokens = 0;
  std::uint32_t default_answer_output_tokens = 0;
  std::uint32_t default_structured_text_output_tokens = 0;
  std::optional<std::string> fallback_reason_code;

  // The capacity for a machine with `physical_memory_gb` whole GiB of memory (ignored when
  // `memory_available` is false) and an optional requested size. The effective size is never
  // below 4096; a request above what the memory qualifies for is cut to that size and records
  // kRequestedContextUnqualified, no request on a smaller machine kContextCapacityPreflight.
  static LocalContextCapacity resolve(std::uint64_t physical_memory_gb, bool memory_available,
                                      std::optional<std::uint32_t> requested_context_tokens);

  // The same capacity lowered to `fallback_tokens` clamped to [4096, effective]: when that is
  // below the effective size, the budgets are recomputed and the reason becomes
  // kContextCapacityFallback; otherwise nothing changes. Requires: effective size >= 4096.
  LocalContextCapacity with_preflight_fallback(std::uint32_t fallback_tokens) &&;

  friend bool operator==(const LocalContextCapacity&, const LocalContextCapacity&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = LocalContextCapacity;
    return open_record(
        "LocalContextCapacity",
        required(&T::schema_version, "schemaVersion"),
        required(&T::model_max_context_tokens, "modelMaxContextTokens"),
        optional(&T::model_sha256, "modelSha256"),
        required(&T::backend_max_context_tokens, "backendMaxContextTokens"),
        required(&T::observed_physical_memory_gb, "observedPhysicalMemoryGb"),
        required(&T::physical_memory_available, "physicalMemoryAvailable"),
        optional(&T::acceleration_available, "accelerationAvailable"),
        required(&T::hardware_qualified_context_tokens, "hardwareQualifiedContextTokens"),
        optional(&T::requested_context_tokens, "requestedContextTokens"),
        required(&T::effective_context_tokens, "effectiveContextTokens"),
        required(&T::default_tool_output_tokens, "defaultToolOutputTokens"),
        required(&T::default_answer_output_tokens, "defaultAnswerOutputTokens"),
        required(&T::default_structured_text_output_tokens, "defaultStructuredTextOutputTokens"),
        optional(&T::fallback_reason_code, "fallbackReasonCode"));
  }
};

}  // namespace vask::context_capacity
