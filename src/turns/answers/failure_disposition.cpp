#include "turns/answers/failure_disposition.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace vask::turns::answers {
namespace {

constexpr std::array<std::string_view, 9> kUnavailableCodes{
    "local_model_missing",
    "local_model_changed",
    "turn_air_gap_blocked",
    "cloud_provider_unavailable",
    "turn_cloud_completion_failed",
    "turn_cloud_provider_unavailable",
    "turn_cloud_tool_proposal_failed",
    "turn_cloud_workflow_proposal_failed",
    "required_capability_provider_unavailable",
};

constexpr std::array<std::string_view, 13> kLocalFailureCodes{
    "local_model_artifact_invalid",
    "local_completion_decode_failed",
    "local_completion_startup_timeout",
    "local_completion_worker_panicked",
    "local_completion_watchdog_timeout",
    "local_completion_model_load_failed",
    "local_completion_worker_unavailable",
    "local_completion_worker_spawn_failed",
    "local_completion_backend_unavailable",
    "local_completion_context_unavailable",
    "local_completion_tokenization_failed",
    "local_completion_token_decode_failed",
    "local_completion_restart_budget_exhausted",
};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& codes, std::string_view code) {
  return std::ranges::find(codes, code) != codes.end();
}

}  // namespace

ContentModelDisposition content_model_disposition_for_failure(const ChatTurnError& error) {
  if (listed(kUnavailableCodes, error.code)) return ContentModelDisposition::unavailable;
  if (listed(kLocalFailureCodes, error.code)) return ContentModelDisposition::local_failure;
  if (error.category == TurnFailureCategoryV1::content_model_unavailable) {
    return ContentModelDisposition::unavailable;
  }
  if (error.stage == "persistence") return ContentModelDisposition::persistence_failure;
  return ContentModelDisposition::usable;
}

}  // namespace vask::turns::answers
