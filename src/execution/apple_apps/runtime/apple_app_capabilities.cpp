#include "execution/apple_apps/runtime/apple_app_capabilities.hpp"

#include <cstdlib>
#include <memory>
#include <string>

#include "execution/apple_apps/resolver/capability_table.hpp"

namespace vask::execution::apple_apps::runtime {
namespace {

using foundation::Json;

Json generic_result_schema() {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["additionalProperties"] = true;
  schema["required"] = Json::array({"backend", "verified"});
  schema["properties"] = Json::object();
  schema["properties"]["backend"] = Json{{"enum", Json::array({"applescript", "user_notifications"})}};
  schema["properties"]["verified"] = Json{{"const", true}};
  return schema;
}

Json string_array(int max_items) {
  return Json{{"type", "array"}, {"maxItems", max_items}, {"items", Json{{"type", "string"}}}};
}

Json contacts_lookup_result_schema() {
  Json contact = Json::object();
  contact["type"] = "object";
  contact["additionalProperties"] = false;
  contact["required"] = Json::array({"nativeOpaqueId", "displayName"});
  contact["properties"] = Json::object();
  contact["properties"]["nativeOpaqueId"] = Json{{"type", "string"}, {"minLength", 1}};
  contact["properties"]["displayName"] = Json{{"type", "string"}, {"minLength", 1}};
  contact["properties"]["organization"] = Json{{"type", "string"}};
  contact["properties"]["emailAddresses"] = string_array(8);
  contact["properties"]["phoneNumbers"] = string_array(8);

  Json schema = Json::object();
  schema["type"] = "object";
  schema["additionalProperties"] = false;
  schema["required"] = Json::array(
      {"backend", "verified", "contacts", "returnedCount", "bounded", "requestedFields"});
  Json& properties = schema["properties"] = Json::object();
  properties["backend"] = Json{{"const", "applescript"}};
  properties["verified"] = Json{{"const", true}};
  properties["contacts"] = Json{{"type", "array"}, {"maxItems", 10}, {"items", contact}};
  properties["returnedCount"] = Json{{"type", "integer"}, {"minimum", 0}, {"maximum", 10}};
  properties["bounded"] = Json{{"const", true}};
  properties["requestedFields"] = Json{
      {"type", "array"},
      {"minItems", 1},
      {"maxItems", 3},
      {"uniqueItems", true},
      {"items", Json{{"enum", Json::array({"email_addresses", "phone_numbers", "organization"})}}}};
  return schema;
}

}  // namespace

routing::CapabilityDescriptor descriptor(const AppleAppSpec& spec) {
  const std::string id(spec.capability_id);
  routing::CapabilityDescriptor d;
  d.schema_version = 1;
  d.capability_id = id;
  d.router_description = std::string(spec.router_description);
  d.input_schema = spec.arguments_schema;
  d.output_schema = id == "apple.contacts.lookup" ? contacts_lookup_result_schema()
                                                  : generic_result_schema();
  d.downstream_model_schema = spec.arguments_schema;
  d.native_executor_id = std::string(spec.executor_id);
  d.resource_resolver_id = id + ".resolver.v1";
  d.postcondition_verifier_id = std::string(spec.verifier_id);
  d.idempotency_strategy = "resolved_arguments_effect_digest_exactly_once";
  d.receipt_renderer_id = id + ".receipt.v1";
  d.localization_keys = {"capabilities." + id + ".title", "capabilities.common.progress",
                         "capabilities.common.complete", "capabilities.common.failed"};
  d.required_platform_permissions = {std::string(spec.required_permission)};
  d.effect_metadata_inputs = {"operation",      "canonical_resources", "destinations",
                              "recipients",     "reversibility",       "origin_turn_id",
                              "proposed_action_id", "resolved_argument_digest"};
  return d;
}

direct::DirectStatus register_apple_app_capabilities(direct::DirectExecution& registry,
                                                     const AppleAutomationOptions& options) {
  for (const auto& capability : resolver::kAppleAppCapabilities) {
    std::optional<AppleAppSpec> found = spec(capability.capability_id);
    if (!found) {
      // The catalogue and the capability table list the same 21 ids.
      std::abort();  // a fixed table out of step with the catalogue
    }
    auto registered = registry.register_capability(
        descriptor(*found), std::make_shared<AppleAppExecutor>(*found, options),
        std::make_shared<AppleAppVerifier>(*found));
    if (!registered) return registered;
  }
  return {};
}

direct::DirectStatus register_apple_app_capabilities(direct::DirectExecution& registry) {
  return register_apple_app_capabilities(registry, host_automation_options());
}

}  // namespace vask::execution::apple_apps::runtime
