#include "data/store/agent_store/agent_normalization.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "data/store/agent_store/agent_rows.hpp"
#include "data/store/journal/normalization.hpp"
#include "mods/mod_identifier.hpp"
#include "provider_catalog/built_in_providers.hpp"
#include "system_hardware/system_hardware_profile.hpp"

namespace vask::data::store {
namespace {

constexpr std::size_t kMaxTraits = 8;
constexpr std::size_t kMaxBoundMods = 64;
constexpr std::uint32_t kMinContextTokens = 4096;
constexpr std::uint32_t kMinOutputTokens = 256;
constexpr std::uint32_t kCloudContextCap = 1000000;
constexpr std::uint32_t kCloudOutputCap = 8192;

NativeDataError invalid(std::string_view field, std::string_view diagnostic) {
  return NativeDataError::field(kDataInvalidField, kAgentEntity, field, diagnostic);
}

struct Ceilings {
  std::uint32_t context_tokens = 0;
  std::uint32_t output_tokens = 0;
};

std::expected<Ceilings, NativeDataError> ceilings(ChatSessionRoutingMode routing_mode,
                                                  const std::optional<std::string>& provider_id,
                                                  const std::optional<std::string>& model_id) {
  if (routing_mode != ChatSessionRoutingMode::cloud) {
    const auto budgets = system_hardware::collect_system_hardware_profile().local_budgets;
    return Ceilings{budgets.context_tokens, budgets.answer_output_tokens};
  }
  if (!provider_id)
    return std::unexpected(invalid("providerId", "a cloud Agent requires a provider"));
  auto entry = provider_catalog::provider(*provider_id);
  if (!entry) return std::unexpected(invalid("providerId", "cloud provider is not available"));
  const std::string_view wanted =
      model_id ? std::string_view(*model_id) : (*entry)->default_model_id;
  const auto model =
      std::ranges::find((*entry)->models, wanted, &provider_catalog::BuiltInModel::model_id);
  if (model == (*entry)->models.end()) {
    return std::unexpected(invalid("modelId", "cloud model is not available"));
  }
  return Ceilings{std::min(model->context_window, kCloudContextCap),
                  std::min(model->max_output_tokens, kCloudOutputCap)};
}

}  // namespace

std::expected<AgentPersonality, NativeDataError> normalize_personality(
    AgentPersonality personality) {
  struct Text {
    std::string AgentPersonality::*member;
    std::size_t max_chars;
    std::string_view field;
  };
  for (const Text& text : {Text{&AgentPersonality::identity, 8000, "identity"},
                           Text{&AgentPersonality::communication_style, 4000, "communicationStyle"},
                           Text{&AgentPersonality::values, 8000, "values"},
                           Text{&AgentPersonality::boundaries, 8000, "boundaries"}}) {
    auto normalized =
        normalize_text(personality.*text.member, text.max_chars, kAgentEntity, text.field);
    if (!normalized) return std::unexpected(std::move(normalized.error()));
    personality.*text.member = std::move(*normalized);
  }
  if (personality.traits.size() > kMaxTraits) {
    return std::unexpected(NativeDataError::field("data_field_invalid", kAgentEntity, "traits",
                                                  "an agent can have at most eight traits"));
  }
  std::vector<AgentTrait> unique;
  for (AgentTrait trait : personality.traits) {
    if (std::ranges::find(unique, trait) == unique.end()) unique.push_back(trait);
  }
  personality.traits = std::move(unique);
  return personality;
}

std::expected<std::vector<std::string>, NativeDataError> normalize_bound_mod_ids(
    bool use_all_enabled_mods, std::vector<std::string> bound_mod_ids) {
  if (use_all_enabled_mods) return std::vector<std::string>{};
  if (bound_mod_ids.size() > kMaxBoundMods) {
    return std::unexpected(invalid("boundModIds", "an Agent can use at most 64 Mods"));
  }
  for (const auto& mod_id : bound_mod_ids) {
    if (!mods::is_valid_mod_id(mod_id)) {
      return std::unexpected(NativeDataError::field(mods::kModInvalidIdentifier, "mod", "modId",
                                                    mods::kModInvalidIdentifierDiagnostic));
    }
  }
  std::ranges::sort(bound_mod_ids);
  const auto repeats = std::ranges::unique(bound_mod_ids);
  bound_mod_ids.erase(repeats.begin(), repeats.end());
  return bound_mod_ids;
}

std::expected<AgentModelPolicy, NativeDataError> normalize_agent_model_policy(
    ChatSessionRoutingMode routing_mode, const std::optional<std::string>& provider_id,
    const std::optional<std::string>& model_id, AgentModelPolicy policy) {
  auto bounds = ceilings(routing_mode, provider_id, model_id);
  if (!bounds) return std::unexpected(std::move(bounds.error()));
  const auto& context = policy.context_limit_tokens;
  const auto& output = policy.max_output_tokens;
  if (context && (*context < kMinContextTokens || *context > bounds->context_tokens)) {
    return std::unexpected(
        invalid("contextLimitTokens", "context budget must be between 4096 and " +
                                          std::to_string(bounds->context_tokens) + " tokens"));
  }
  if (output && (*output < kMinOutputTokens || *output > bounds->output_tokens)) {
    return std::unexpected(invalid("maxOutputTokens", "maximum response must be between 256 and " +
                                                          std::to_string(bounds->output_tokens) +
                                                          " tokens"));
  }
  if (routing_mode != ChatSessionRoutingMode::cloud && context && output && *output >= *context) {
    return std::unexpected(
        invalid("modelPolicy", "maximum response must be smaller than the local context budget"));
  }
  return policy;
}

std::expected<void, NativeDataError> validate_agent_mod_route_policy(
    ChatSessionRoutingMode routing_mode, bool use_all_enabled_mods, std::size_t bound_mod_count) {
  if (routing_mode == ChatSessionRoutingMode::cloud &&
      (use_all_enabled_mods || bound_mod_count != 0)) {
    return std::unexpected(invalid(
        "modPolicy", "Cloud Agents cannot use local Mods; choose Automatic or On this computer"));
  }
  return {};
}

}  // namespace vask::data::store
