#include "turns/selection/selection_context_budget.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "turns/selection/internal/json_member.hpp"
#include "turns/selection/request_facts.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

constexpr std::string_view kTooLarge = "turn_capability_selection_context_too_large";
constexpr std::string_view kConversation = "recentConversation";

std::uint32_t saturating_sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

ChatTurnError too_large(std::string_view turn_id, std::string_view message) {
  return ChatTurnError::make(kTooLarge, "routing", turn_id, message);
}

std::size_t compact_size(const Json& contract) {
  return foundation::write_compact_json(contract).size();
}

bool is_evidence_fact(const Json& fact) {
  const Json* type = json_member(json_member(fact, "value"), "type");
  if (type == nullptr || !type->is_string()) return false;
  const auto& text = type->get_ref<const std::string&>();
  return text == "public_result_evidence" || text == "research_observation" ||
         text == "presented_selection";
}

Json* conversation_array(Json& contract) {
  const auto found = contract.find(kConversation);
  return found != contract.end() && found->is_array() ? &*found : nullptr;
}

// Drops the oldest messages while the contract is over budget and more than `keep` remain.
std::size_t drop_oldest_messages(Json& contract, std::size_t size, std::size_t budget,
                                 std::size_t keep) {
  Json* conversation = conversation_array(contract);
  while (size > budget && conversation != nullptr && conversation->size() > keep) {
    conversation->erase(conversation->begin());
    size = compact_size(contract);
  }
  return size;
}

}  // namespace

SelectionTokenLimits selection_token_limits(routing::RoutingTarget model,
                                            const system_hardware::SystemHardwareProfile& profile,
                                            bool binds_built_in_tag) {
  if (model == routing::RoutingTarget::configured_cloud) {
    return {kCloudSelectionContextTokens, kCloudSelectionMaxOutputTokens};
  }
  const auto& budgets = profile.local_budgets;
  const std::uint32_t context = std::min(
      std::max(budgets.context_tokens, kLocalSelectionContextFloorTokens),
      kLocalSelectionMaxContextTokens);
  const std::uint32_t output =
      binds_built_in_tag
          ? budgets.tool_output_tokens
          : std::min(std::max(budgets.tool_output_tokens, budgets.answer_output_tokens),
                     kLocalSelectionMaxOutputTokens);
  return {context, output};
}

std::size_t selection_contract_byte_budget(const SelectionTokenLimits& limits,
                                           std::string_view task_text) {
  const std::uint32_t prompt = saturating_sub(limits.context_tokens, limits.max_output_tokens);
  const std::size_t contract_bytes =
      std::size_t{3} * saturating_sub(prompt, kSelectionPromptReserveTokens);
  return contract_bytes > task_text.size() ? contract_bytes - task_text.size() : 0;
}

std::size_t local_compact_contract_budget(std::size_t budget, const Json& contract) {
  Json fixed = contract;
  if (fixed.is_object()) {
    fixed[kConversation] = Json::array();
    fixed["trustedFacts"] = Json::array();
  }
  const std::size_t own = compact_size(fixed);
  std::size_t room = kLocalCompactConversationRoom;
  const Json* conversation = json_member(contract, kConversation);
  if (conversation != nullptr && conversation->is_array()) {
    std::size_t recent = 0;
    const std::size_t first = conversation->size() > 3 ? conversation->size() - 3 : 0;
    for (std::size_t i = first; i < conversation->size(); ++i) {
      recent += compact_size((*conversation)[i]) + 1;
    }
    room = std::max(room, recent);
  }
  const std::size_t most = std::numeric_limits<std::size_t>::max();
  return std::min(budget, own > most - room ? most : own + room);
}

std::expected<std::size_t, ChatTurnError> bound_capability_selection_contract(
    Json& contract, std::size_t budget, std::string_view turn_id) {
  const Json* facts_member = json_member(contract, "trustedFacts");
  if (facts_member == nullptr || !facts_member->is_array()) {
    return std::unexpected(too_large(turn_id, "the selector contract has no trusted fact array"));
  }
  const std::vector<Json> candidates = facts_member->get<std::vector<Json>>();
  std::vector<Json> kept;
  if (auto written = set_capability_selection_facts(contract, kept); !written) {
    return std::unexpected(too_large(turn_id, written.error()));
  }

  std::size_t size = compact_size(contract);
  if (size > budget && conversation_array(contract) == nullptr) {
    return std::unexpected(too_large(turn_id, "the selector contract has no conversation array"));
  }
  size = drop_oldest_messages(contract, size, budget, 1);
  if (size > budget) {
    return std::unexpected(too_large(turn_id, "the selector contract requires " +
                                                  std::to_string(size) +
                                                  " bytes but the local context permits " +
                                                  std::to_string(budget)));
  }

  for (const Json& fact : candidates) {
    std::optional<Json> saved_conversation;
    if (const auto found = contract.find(kConversation); found != contract.end()) {
      saved_conversation = *found;
    }
    kept.push_back(fact);
    if (auto written = set_capability_selection_facts(contract, kept); !written) {
      return std::unexpected(too_large(turn_id, written.error()));
    }
    size = compact_size(contract);
    if (size > budget && is_evidence_fact(fact)) {
      size = drop_oldest_messages(contract, size, budget, 0);
    }
    if (size > budget) {
      if (saved_conversation) contract[kConversation] = std::move(*saved_conversation);
      kept.pop_back();
      if (auto written = set_capability_selection_facts(contract, kept); !written) {
        return std::unexpected(too_large(turn_id, written.error()));
      }
    }
  }
  return kept.size();
}

std::expected<void, ChatTurnError> check_explicit_tag_contract_budget(const Json& contract,
                                                                      std::size_t budget,
                                                                      std::string_view turn_id) {
  if (compact_size(contract) > budget) {
    return std::unexpected(too_large(
        turn_id, "the capability-scoped explicit-tag contract exceeds the active model context "
                 "budget"));
  }
  return {};
}

Json selection_planning_context(const Json& bounded_contract,
                                const PlanningContextInputs& inputs) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSections = {{
      {"recentConversationSha256", "recentConversation"},
      {"personalContextSha256", "personalContext"},
      {"trustedFactsSha256", "trustedFacts"},
      {"privateProjectDocumentContextSha256", "privateProjectDocumentContext"},
      {"nativeRouteToolsSha256", "nativeRouteTools"},
      {"publicRetrievalToolsSha256", "publicRetrievalTools"},
      {"instructionsSha256", "instructions"},
      {"outputSchemaSha256", "outputSchema"},
  }};
  Json object = Json::object();
  const Json* contract_id = json_member(bounded_contract, "contract");
  object["contractId"] = contract_id != nullptr ? *contract_id : Json(nullptr);
  object["taskSha256"] = foundation::sha256_hex(inputs.task_text);
  object["originalUserRequestSha256"] = foundation::sha256_hex(inputs.user_prompt);
  for (const auto& [key, member] : kSections) {
    const Json* value = json_member(bounded_contract, member);
    object[key] = value != nullptr ? Json(foundation::digest_compact_json(*value)) : Json(nullptr);
  }
  object["availableTrustedFactCount"] = inputs.available_trusted_fact_count;
  object["projectedTrustedFactCount"] = inputs.projected_trusted_fact_count;
  Json mod_capabilities = Json::array();
  if (const Json* tools = json_member(bounded_contract, "nativeRouteTools");
      tools != nullptr && tools->is_array()) {
    for (const Json& tool : *tools) {
      const Json* id = json_member(tool, "capabilityId");
      if (id == nullptr || !id->is_string()) continue;
      const auto& text = id->get_ref<const std::string&>();
      if (text == "mods.asset.read" || text == "mods.state.read" || text == "mods.state.replace") {
        mod_capabilities.push_back(text);
      }
    }
  }
  object["presentedModCapabilities"] = std::move(mod_capabilities);
  object["contractBytes"] = compact_size(bounded_contract);
  object["contractByteBudget"] = inputs.contract_byte_budget;
  object["maxOutputTokens"] = inputs.max_output_tokens;
  return object;
}

void record_selection_context_bounded(const std::shared_ptr<launch::ActivityLogger>& logger,
                                      const Json& planning_context) {
  launch::ActivityLogger::record_best_effort(logger, launch::ActivityLogLevel::debug,
                                             "turns.runtime",
                                             "turn.capability_selection.context_bounded",
                                             planning_context);
}

}  // namespace vask::turns::selection
