// The activity record of one stage of a tagged turn's tool path: digests, codes and counts only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "launch/activity_logger.hpp"

namespace vask::turns::runtime {

enum class TaggedToolPathStageV1 : std::uint8_t {
  tag_parse,
  capability_intersection,
  provider_schema_projection,
  model_tool_choice,
  argument_validation,
  conditional_repair,
  resource_resolution,
  native_execution,
  postcondition,
  evidence_binding,
  final_response,
  cleanup,
};

struct TaggedToolPathHarnessV1 {
  // Records "turn.tagged_tool_path.stage" (component "turns.runtime") for a tagged turn: at level
  // error when `terminal_code` is given, debug otherwise; the effect evidence is digested. An
  // untagged turn records nothing. Logging failures are ignored.
  static void record(const std::shared_ptr<launch::ActivityLogger>& logger, bool tagged,
                     std::string_view turn_id, TaggedToolPathStageV1 stage,
                     std::string_view status, std::uint64_t latency_ms, std::uint8_t retry_count,
                     std::optional<std::string_view> terminal_code,
                     std::optional<std::string_view> effect_evidence);
};

}  // namespace vask::turns::runtime
