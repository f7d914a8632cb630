#include "execution/navigation/navigation_capabilities.hpp"

#include <array>
#include <memory>
#include <utility>

#include "execution/effects/local_effect.hpp"
#include "execution/postconditions/postcondition_verifier.hpp"
#include "foundation/json.hpp"
#include "foundation/json_semantics.hpp"

namespace vask::execution::navigation {
namespace {

using foundation::Json;

struct NavigationRow {
  std::string_view capability_id;
  std::string_view target;
  std::string_view router_description;
};

// Registration order is this table's order.
constexpr auto kNavigationRows = std::to_array<NavigationRow>({
    {"app.chat.open", "chat", "Open the chat page of the application."},
    {"app.projects.open", "projects", "Open the projects page of the application."},
    {"app.workflows.open", "workflows", "Open the workflows page of the application."},
    {"app.artifacts.open", "artifacts", "Open the artifacts page of the application."},
    {"app.connections.open", "connections", "Open the connections page of the application."},
    {"app.mods.open", "mods", "Open the mods page of the application."},
    {"app.profile.open", "profile", "Open the profile page of the application."},
    {"app.settings.open", "settings", "Open the settings page of the application."},
});

const NavigationRow* find_row(std::string_view capability_id) {
  for (const NavigationRow& row : kNavigationRows) {
    if (row.capability_id == capability_id) return &row;
  }
  return nullptr;
}

std::string component_id(std::string_view capability_id, std::string_view suffix) {
  return std::string(capability_id) + std::string(suffix);
}

// The schema of {"target": <page>}, the arguments and the result alike.
Json target_schema(std::string_view target) {
  Json target_property = Json::object();
  target_property["type"] = "string";
  target_property["const"] = std::string(target);
  Json properties = Json::object();
  properties["target"] = std::move(target_property);
  Json schema = Json::object();
  schema["type"] = "object";
  schema["properties"] = std::move(properties);
  schema["required"] = Json::array({"target"});
  schema["additionalProperties"] = false;
  return schema;
}

routing::CapabilityDescriptor descriptor_for(const NavigationRow& row) {
  routing::CapabilityDescriptor d;
  d.capability_id = std::string(row.capability_id);
  d.router_description = std::string(row.router_description);
  d.input_schema = target_schema(row.target);
  d.output_schema = target_schema(row.target);
  d.downstream_model_schema = target_schema(row.target);
  d.native_executor_id = component_id(row.capability_id, ".native.v1");
  d.resource_resolver_id = component_id(row.capability_id, ".resolver.v1");
  d.postcondition_verifier_id = component_id(row.capability_id, ".postcondition.v1");
  d.idempotency_strategy = "resolved_arguments_effect_digest_exactly_once";
  d.receipt_renderer_id = component_id(row.capability_id, ".receipt.v1");
  d.localization_keys = {"capabilities." + std::string(row.capability_id) + ".complete",
                         "capabilities.common.failed"};
  d.effect_metadata_inputs = {"capability_id", "origin_turn_id", "proposed_action_id",
                              "idempotency_key"};
  return d;
}

Json target_result(std::string_view target) {
  Json result = Json::object();
  result["target"] = std::string(target);
  return result;
}

// Names the capability's page; the interface does the showing.
class NavigationExecutor final : public direct::NativeExecutor {
 public:
  explicit NavigationExecutor(const NavigationRow& row) : row_(row) {}

  std::string executor_id() const override {
    return component_id(row_.capability_id, ".native.v1");
  }

  std::expected<Json, direct::NativeExecutionFailure> execute(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override {
    const Json expected_value = target_result(row_.target);
    if (effect.capability_id != row_.capability_id ||
        !foundation::json_equal(arguments.value, expected_value)) {
      return std::unexpected(direct::NativeExecutionFailure{
          "navigation_target_mismatch",
          "the navigation arguments do not name the capability's page", false});
    }
    return expected_value;
  }

 private:
  const NavigationRow& row_;
};

// Passes when the result names exactly the capability's page.
class NavigationVerifier final : public postconditions::PostconditionVerifier {
 public:
  explicit NavigationVerifier(const NavigationRow& row)
      : row_(row), id_(component_id(row.capability_id, ".postcondition.v1")) {}

  std::string_view verifier_id() const override { return id_; }

  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0&, const arguments::ResolvedExecutionArguments&,
      const Json& native_result) const override {
    Json observed = Json::object();
    observed["target"] = nullptr;
    if (native_result.is_object()) {
      if (const auto found = native_result.find("target"); found != native_result.end()) {
        observed["target"] = *found;
      }
    }
    const bool verified =
        foundation::json_equal(observed["target"], Json(std::string(row_.target)));
    return postconditions::PostconditionEvidence{id_, verified, std::move(observed)};
  }

 private:
  const NavigationRow& row_;
  std::string id_;
};

}  // namespace

std::optional<std::string_view> target_for_capability(std::string_view capability_id) {
  if (const NavigationRow* row = find_row(capability_id)) return row->target;
  return std::nullopt;
}

std::string NavigationError::message() const {
  return arguments_unbound ? "navigation arguments could not be bound"
                           : "navigation capability is not registered";
}

NavigationResult<arguments::ResolvedExecutionArguments> navigation_arguments(
    std::string_view capability_id) {
  const NavigationRow* row = find_row(capability_id);
  if (row == nullptr) return std::unexpected(NavigationError{false});
  auto resolved = arguments::ResolvedExecutionArguments::create(
      row->capability_id, kNavigateOperation, target_result(row->target));
  if (!resolved) return std::unexpected(NavigationError{true});
  return std::move(*resolved);
}

NavigationResult<effects::EffectDescriptorV0> navigation_effect(std::string_view capability_id,
                                                                std::string origin_turn_id,
                                                                std::string proposed_action_id,
                                                                std::string idempotency_key) {
  auto resolved = navigation_arguments(capability_id);
  if (!resolved) return std::unexpected(resolved.error());
  auto digest = resolved->digest();
  if (!digest) return std::unexpected(NavigationError{true});

  return effects::local_no_mutation_effect(std::string(capability_id),
                                           std::string(kNavigateOperation), "local_ui_state",
                                           std::move(*digest), std::move(origin_turn_id),
                                           std::move(proposed_action_id), std::move(idempotency_key));
}

direct::DirectStatus register_navigation_capabilities(direct::DirectExecution& registry) {
  for (const NavigationRow& row : kNavigationRows) {
    auto registered =
        registry.register_capability(descriptor_for(row), std::make_shared<NavigationExecutor>(row),
                                     std::make_shared<NavigationVerifier>(row));
    if (!registered) return registered;
  }
  return {};
}

}  // namespace vask::execution::navigation
