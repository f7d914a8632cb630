#include "turns/runtime/runtime_model_status.hpp"

#include <algorithm>
#include <optional>
#include <ranges>
#include <string>
#include <utility>
#include <vector>

#include "data/store/local_models/local_model_store.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"
#include "provider_catalog/built_in_providers.hpp"
#include "routing/capability_availability.hpp"
#include "routing/turn_plan.hpp"
#include "turns/data_error.hpp"

namespace vask::turns::runtime {
namespace {

using execution::runtime_status::RuntimeModelStatus;
using foundation::Json;
using model_registry::LocalModelRecord;

constexpr std::string_view kRuntimeStatusModelId = "system.runtime_status";
constexpr std::string_view kRuntimeStatusDisplayName = "VASK native runtime";

std::optional<std::string> local_display_name(std::span<const LocalModelRecord> models,
                                              std::string_view model_id) {
  auto found = std::ranges::find(models, model_id, &LocalModelRecord::model_id);
  if (found == models.end()) return std::nullopt;
  return found->display_name;
}

std::optional<std::string> cloud_display_name(std::string_view provider_id,
                                              std::string_view model_id) {
  auto entry = provider_catalog::provider(provider_id);
  if (!entry) return std::nullopt;
  auto found =
      std::ranges::find((*entry)->models, model_id, &provider_catalog::BuiltInModel::model_id);
  if (found == (*entry)->models.end()) return std::nullopt;
  return std::string(found->display_name);
}

const Json* at_pointer(const Json& metadata, const char* pointer) {
  const Json::json_pointer path(pointer);
  if (!metadata.is_object() || !metadata.contains(path)) return nullptr;
  return &metadata.at(path);
}

bool preflight_passed(const routing::CapabilityAvailabilitySnapshot& snapshot) {
  using routing::CapabilityAvailabilityState;
  const auto passes = [](CapabilityAvailabilityState state) {
    return state == CapabilityAvailabilityState::ready ||
           state == CapabilityAvailabilityState::not_required;
  };
  return std::ranges::all_of(snapshot.records, [&](const auto& entry) {
    const routing::CapabilityAvailabilityRecord& record = entry.second;
    return passes(record.manifest_registration) && passes(record.resource_resolver) &&
           passes(record.native_executor) && passes(record.permission) &&
           passes(record.provider) && passes(record.network) && passes(record.policy);
  });
}

void fill_latest_response(const data::ChatMessageRecord& message,
                          std::span<const LocalModelRecord> local_models,
                          RuntimeModelStatus& status) {
  const std::string& model_id = *message.model_id;
  status.latest_response_provider_id = message.provider_id;
  status.latest_response_model_id = model_id;
  std::optional<std::string> name;
  if (model_id == kRuntimeStatusModelId) {
    name = std::string(kRuntimeStatusDisplayName);
  } else if (message.provider_id) {
    name = cloud_display_name(*message.provider_id, model_id);
  } else {
    name = local_display_name(local_models, model_id);
  }
  status.latest_response_model_display_name = name.value_or(model_id);

  const Json& metadata = message.metadata;
  const Json* route = at_pointer(metadata, "/turnEvidence/decision/reasoningRoute");
  status.latest_response_route = route && route->is_string() ? route->get<std::string>()
                                 : message.provider_id       ? "cloud"
                                                             : "local";
  if (const Json* policy = at_pointer(metadata, "/turnEvidence/turnPlan/networkPolicy");
      policy && policy->is_string()) {
    status.latest_response_network_policy = policy->get<std::string>();
  }
  if (const Json* providers = at_pointer(metadata, "/turnEvidence/turnPlan/providerAvailability");
      providers && providers->is_object()) {
    status.latest_response_provider_availability = *providers;
  }
  if (const Json* bindings = at_pointer(metadata, "/turnEvidence/turnPlan/executionBindings")) {
    auto read =
        foundation::read_json_value<std::vector<routing::CapabilityExecutionBinding>>(*bindings);
    if (read) status.latest_response_execution_bindings = std::move(*read);
  }
  if (const Json* availability =
          at_pointer(metadata, "/turnEvidence/turnPlan/capabilityAvailability")) {
    if (auto snapshot = routing::read_capability_availability(*availability)) {
      if (auto digest = snapshot->digest()) {
        status.latest_response_capability_availability_digest = std::move(*digest);
      }
      status.latest_response_capability_preflight_passed = preflight_passed(*snapshot);
    }
  }
}

}  // namespace

std::expected<RuntimeModelStatus, ChatTurnError> session_runtime_model_status(
    const data::store::DataStore& store, data::ChatSessionRoutingMode routing_mode,
    const SessionTurnContext& context, std::span<const data::ChatMessageRecord> messages,
    std::string_view turn_id) {
  auto local_models = data::store::local_model_store::list_local_models(store);
  if (!local_models) return std::unexpected(data_error(local_models.error(), "runtime_status", turn_id));

  RuntimeModelStatus status;
  status.routing_mode = std::string(foundation::enum_text(routing_mode));
  status.local_model_id = context.local_model_id;
  status.local_model_display_name =
      local_display_name(*local_models, context.local_model_id).value_or(context.local_model_id);
  if (context.cloud_model) {
    status.cloud_provider_id = context.cloud_model->provider_id;
    status.cloud_model_id = context.cloud_model->model_id;
    status.cloud_model_display_name =
        cloud_display_name(context.cloud_model->provider_id, context.cloud_model->model_id);
  }
  for (const data::ChatMessageRecord& message : std::views::reverse(messages)) {
    if (message.role == data::MessageRole::assistant && message.model_id) {
      fill_latest_response(message, *local_models, status);
      break;
    }
  }
  return status;
}

}  // namespace vask::turns::runtime
