// How much of the content model's context a capability selection contract may fill: the call's
// token limits, the byte budget they leave the serialized contract, and the bounding that fits a
// contract into it (dropping the oldest conversation and facts that do not fit, or refusing an
// explicit-tag contract), recorded as the planning context object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "context_capacity/local_context_capacity.hpp"
#include "foundation/json.hpp"
#include "launch/activity_logger.hpp"
#include "routing/routed_turn.hpp"
#include "system_hardware/system_hardware_profile.hpp"
#include "turns/chat_turn_error.hpp"

namespace vask::turns::selection {

inline constexpr std::uint32_t kCloudSelectionContextTokens = 32768;
inline constexpr std::uint32_t kCloudSelectionMaxOutputTokens = 8192;
inline constexpr std::uint32_t kLocalSelectionMaxContextTokens = 32768;
// The content model's context floor, which the worker also starts with at least.
inline constexpr std::uint32_t kLocalSelectionContextFloorTokens =
    context_capacity::kContentModelContextFloorTokens;
inline constexpr std::uint32_t kLocalSelectionMaxOutputTokens = 4096;
inline constexpr std::uint32_t kSelectionPromptReserveTokens = 256;
// Room for recent conversation that the local compact contract always keeps.
inline constexpr std::size_t kLocalCompactConversationRoom = 1600;

struct SelectionTokenLimits {
  std::uint32_t context_tokens = 0;
  std::uint32_t max_output_tokens = 0;
};

// Cloud: 32768 and 8192. On device: the profile's context raised to the floor and lowered to at
// most 32768; output the larger of tool and answer output capped at 4096, or the tool output
// alone when a built-in explicit tag (primary or source) is bound.
SelectionTokenLimits selection_token_limits(routing::RoutingTarget model,
                                            const system_hardware::SystemHardwareProfile& profile,
                                            bool binds_built_in_tag);

// 3 bytes per token of (context - output - 256), less the task text; saturates at zero.
std::size_t selection_contract_byte_budget(const SelectionTokenLimits& limits,
                                           std::string_view task_text);

// The local compact route's budget: the smaller of `budget` and the contract's own size without
// conversation and facts plus room for its last three messages (at least 1600 bytes).
std::size_t local_compact_contract_budget(std::size_t budget, const foundation::Json& contract);

// Fits a contract without explicit tags into `budget` in place: the oldest conversation messages
// go first (down to one), then each projected fact in order joins "trustedFacts" when it fits; an
// evidence fact may push out all conversation, which comes back when even that is not enough.
// Returns the number of facts kept. Errors: "turn_capability_selection_context_too_large"
// (stage "routing"); the contract is then left in an unspecified state, for the caller to drop.
std::expected<std::size_t, ChatTurnError> bound_capability_selection_contract(
    foundation::Json& contract, std::size_t budget, std::string_view turn_id);

// An explicit-tag contract is never trimmed: at most `budget` bytes passes, more fails with
// "turn_capability_selection_context_too_large".
std::expected<void, ChatTurnError> check_explicit_tag_contract_budget(
    const foundation::Json& contract, std::size_t budget, std::string_view turn_id);

struct PlanningContextInputs {
  std::string_view task_text;
  std::string_view user_prompt;
  std::size_t available_trusted_fact_count = 0;
  std::size_t projected_trusted_fact_count = 0;  // 0 on the explicit-tag routes
  std::size_t contract_byte_budget = 0;
  std::uint32_t max_output_tokens = 0;
};

// The planning context object of a bounded contract: its id, digests of the task, the request
// and each contract section (null when absent), fact counts, offered mod capabilities, size,
// budget and output limit. Cannot fail.
foundation::Json selection_planning_context(const foundation::Json& bounded_contract,
                                            const PlanningContextInputs& inputs);

// Records "turn.capability_selection.context_bounded" (debug, "turns.runtime") with the object.
void record_selection_context_bounded(const std::shared_ptr<launch::ActivityLogger>& logger,
                                      const foundation::Json& planning_context);

}  // namespace vask::turns::selection
