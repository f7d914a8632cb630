#include "execution/apple/calendar_capabilities.hpp"

#include <memory>
#include <string>
#include <utility>

#include "execution/apple/calendar_resolution.hpp"
#include "execution/apple/calendar_verifier.hpp"
#include "foundation/json_reader.hpp"

namespace vask::execution::apple {
namespace {

constexpr std::string_view kReadArgumentSchema =
    R"({"type":"object","additionalProperties":false,)"
    R"("anyOf":[{"required":["relativeWindow"]},{"required":["startLocalIso","endLocalIso"]}],)"
    R"("properties":{)"
    R"("relativeWindow":{"enum":["today","tomorrow","this_week","next_week"],)"
    R"("description":"Resolve from the host local calendar date. Weeks run Monday through )"
    R"(Sunday; do not invent ISO timestamps for a relative request."},)"
    R"("calendarName":{"type":["string","null"],"maxLength":256},)"
    R"("startLocalIso":{"type":"string","format":"date-time","maxLength":32},)"
    R"("endLocalIso":{"type":"string","format":"date-time","maxLength":32},)"
    R"("maxEvents":{"type":"integer","minimum":1,"maximum":500,"default":200}}})";

constexpr std::string_view kReadResultSchema =
    R"({"type":"object","additionalProperties":false,)"
    R"("required":["backend","events","returnedCount","truncated","windowBinding"],)"
    R"("properties":{"backend":{"const":"eventkit"},)"
    R"("events":{"type":"array","items":{"type":"object"}},)"
    R"("returnedCount":{"type":"integer"},"truncated":{"type":"boolean"},)"
    R"("windowBinding":{"type":"string","pattern":"^[0-9a-f]{64}$"}}})";

constexpr std::string_view kCreateArgumentSchema =
    R"({"type":"object","additionalProperties":false,)"
    R"("required":["calendarName","title","startLocalIso","endLocalIso"],)"
    R"("properties":{)"
    R"("calendarName":{"type":"string","minLength":1,"maxLength":256},)"
    R"("title":{"type":"string","minLength":1,"maxLength":512},)"
    R"("startLocalIso":{"type":"string","format":"date-time","maxLength":32},)"
    R"("endLocalIso":{"type":"string","format":"date-time","maxLength":32},)"
    R"("location":{"type":["string","null"],"maxLength":1024},)"
    R"("notes":{"type":["string","null"],"maxLength":4096}}})";

constexpr std::string_view kCreateResultSchema =
    R"({"type":"object","additionalProperties":false,)"
    R"("required":["backend","created","eventBinding","calendarBinding",)"
    R"("nativeEventIdentifierSha256"],)"
    R"("properties":{"backend":{"const":"applescript"},"created":{"const":true},)"
    R"("eventBinding":{"type":"string","pattern":"^[0-9a-f]{64}$"},)"
    R"("calendarBinding":{"type":"string","pattern":"^[0-9a-f]{64}$"},)"
    R"("nativeEventIdentifierSha256":{"type":"string","pattern":"^[0-9a-f]{64}$"}}})";

foundation::Json schema(std::string_view text) { return foundation::read_json(text).value(); }

struct CalendarCapabilityRow {
  std::string_view capability_id;
  std::string_view router_description;
  std::string_view executor_id;
  std::string_view verifier_id;
  std::string_view argument_schema;
  std::string_view result_schema;
  bool binds_destinations;
};

constexpr CalendarCapabilityRow kRows[] = {
    {kAppleCalendarReadCapabilityId,
     "Read Calendar events for a day or date range. Relative days resolve on this Mac; exact "
     "times are optional.",
     kAppleCalendarReadExecutorId, kAppleCalendarReadVerifierId, kReadArgumentSchema,
     kReadResultSchema, false},
    {kAppleCalendarCreateCapabilityId,
     "Create exactly one Calendar event in a named local calendar.",
     kAppleCalendarCreateExecutorId, kAppleCalendarCreateVerifierId, kCreateArgumentSchema,
     kCreateResultSchema, true},
};

}  // namespace

routing::CapabilityDescriptor apple_descriptor(std::string_view capability_id,
                                               std::string_view router_description,
                                               std::string_view executor_id,
                                               std::string_view verifier_id,
                                               foundation::Json argument_schema,
                                               foundation::Json result_schema,
                                               bool binds_destinations) {
  const std::string id(capability_id);
  routing::CapabilityDescriptor d;
  d.schema_version = 1;
  d.capability_id = id;
  d.router_description = std::string(router_description);
  d.downstream_model_schema = argument_schema;
  d.input_schema = std::move(argument_schema);
  d.output_schema = std::move(result_schema);
  d.native_executor_id = std::string(executor_id);
  d.resource_resolver_id = id + ".resolver.v1";
  d.postcondition_verifier_id = std::string(verifier_id);
  d.idempotency_strategy = "resolved_arguments_effect_digest_exactly_once";
  d.receipt_renderer_id = id + ".receipt.v1";
  d.localization_keys = {"capabilities." + id + ".title", "capabilities.common.progress",
                         "capabilities.common.complete", "capabilities.common.failed"};
  d.required_platform_permissions = {"macos.automation.calendar"};
  d.effect_metadata_inputs = {"operation",
                              binds_destinations ? "destinations" : "canonical_resources",
                              "reversibility", "origin_turn_id", "proposed_action_id",
                              "resolved_argument_digest"};
  return d;
}

direct::DirectStatus register_apple_calendar_capabilities(direct::DirectExecution& registry,
                                                          AppleCalendarEnvironment environment) {
  for (const CalendarCapabilityRow& row : kRows) {
    auto registered = registry.register_capability(
        apple_descriptor(row.capability_id, row.router_description, row.executor_id,
                         row.verifier_id, schema(row.argument_schema), schema(row.result_schema),
                         row.binds_destinations),
        std::make_shared<AppleCalendarExecutor>(row.executor_id, environment),
        std::make_shared<AppleCalendarVerifier>(row.capability_id, row.verifier_id));
    if (!registered) return registered;
  }
  return {};
}

direct::DirectStatus register_apple_calendar_capabilities(direct::DirectExecution& registry) {
  return register_apple_calendar_capabilities(registry, host_calendar_environment());
}

}  // namespace vask::execution::apple
