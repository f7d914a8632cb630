#include "context_capacity/local_context_capacity.hpp"

#include <algorithm>
#include <utility>

namespace vask::context_capacity {
namespace {

std::uint32_t hardware_qualified_tokens(std::uint64_t memory_gb, bool memory_available) {
  if (!memory_available || memory_gb < 8) return 4096;
  if (memory_gb == 8) return 8192;
  if (memory_gb == 9) return 12288;
  if (memory_gb < 12) return 16384;
  return 32768;
}

// The three default output budgets: each the smaller of (E - 1280) and a cap set by E.
void set_default_budgets(LocalContextCapacity& capacity) {
  const std::uint32_t effective = capacity.effective_context_tokens;
  const std::uint32_t room = effective > 1280 ? effective - 1280 : 0;
  std::uint32_t tool = 2048, answer = 4096, structured = 8192;
  if (effective <= 4096) {
    tool = 1024, answer = 1024, structured = 2048;
  } else if (effective <= 8192) {
    tool = 2048, answer = 2048, structured = 4096;
  }
  capacity.default_tool_output_tokens = std::min(room, tool);
  capacity.default_answer_output_tokens = std::min(room, answer);
  capacity.default_structured_text_output_tokens = std::min(room, structured);
}

}  // namespace

LocalContextCapacity LocalContextCapacity::resolve(
    std::uint64_t physical_memory_gb, bool memory_available,
    std::optional<std::uint32_t> requested_context_tokens) {
  LocalContextCapacity capacity;
  capacity.observed_physical_memory_gb = physical_memory_gb;
  capacity.physical_memory_available = memory_available;
  capacity.requested_context_tokens = requested_context_tokens;
  capacity.hardware_qualified_context_tokens =
      hardware_qualified_tokens(physical_memory_gb, memory_available);
  const std::uint32_t target = requested_context_tokens.value_or(kBackendMaxContextTokens);
  capacity.effective_context_tokens =
      target < kMinimumContextTokens
          ? kMinimumContextTokens
          : std::min(target, capacity.hardware_qualified_context_tokens);
  if (target > capacity.hardware_qualified_context_tokens) {
    capacity.fallback_reason_code = std::string(requested_context_tokens
                                                    ? kRequestedContextUnqualified
                                                    : kContextCapacityPreflight);
  }
  set_default_budgets(capacity);
  return capacity;
}

LocalContextCapacity LocalContextCapacity::with_preflight_fallback(
    std::uint32_t fallback_tokens) && {
  const std::uint32_t candidate =
      std::clamp(fallback_tokens, kMinimumContextTokens, effective_context_tokens);
  if (candidate < effective_context_tokens) {
    effective_context_tokens = candidate;
    set_default_budgets(*this);
    fallback_reason_code = std::string(kContextCapacityFallback);
  }
  return std::move(*this);
}

}  // namespace vask::context_capacity
