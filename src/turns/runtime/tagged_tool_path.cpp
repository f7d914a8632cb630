#include "turns/runtime/tagged_tool_path.hpp"

#include <array>
#include <string>

#include "foundation/digest.hpp"

namespace vask::turns::runtime {
namespace {

constexpr std::array<std::string_view, 12> kStageNames{
    "tag_parse",          "capability_intersection", "provider_schema_projection",
    "model_tool_choice",  "argument_validation",     "conditional_repair",
    "resource_resolution", "native_execution",       "postcondition",
    "evidence_binding",   "final_response",          "cleanup"};

foundation::Json optional_text(std::optional<std::string_view> text) {
  return text ? foundation::Json(std::string(*text)) : foundation::Json(nullptr);
}

}  // namespace

void TaggedToolPathHarnessV1::record(const std::shared_ptr<launch::ActivityLogger>& logger,
                                     bool tagged, std::string_view turn_id,
                                     TaggedToolPathStageV1 stage, std::string_view status,
                                     std::uint64_t latency_ms, std::uint8_t retry_count,
                                     std::optional<std::string_view> terminal_code,
                                     std::optional<std::string_view> effect_evidence) {
  if (!tagged) return;
  foundation::Json fields = foundation::Json::object();
  fields["schemaVersion"] = 1;
  fields["turnDigest"] = foundation::sha256_hex(turn_id);
  fields["stage"] = std::string(kStageNames[static_cast<std::size_t>(stage)]);
  fields["status"] = std::string(status);
  fields["latencyMs"] = latency_ms;
  fields["retryCount"] = retry_count;
  fields["terminalCode"] = optional_text(terminal_code);
  fields["effectEvidence"] =
      effect_evidence ? foundation::Json(foundation::sha256_hex(*effect_evidence))
                      : foundation::Json(nullptr);
  launch::ActivityLogger::record_best_effort(
      logger, terminal_code ? launch::ActivityLogLevel::error : launch::ActivityLogLevel::debug,
      "turns.runtime", "turn.tagged_tool_path.stage", fields);
}

}  // namespace vask::turns::runtime
