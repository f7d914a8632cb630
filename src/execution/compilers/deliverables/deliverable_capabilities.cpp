#include "execution/compilers/deliverables/deliverable_capabilities.hpp"

#include <array>
#include <memory>

#include "execution/compilers/deliverables/deliverable_schemas.hpp"
#include "execution/compilers/deliverables/deliverable_verifier.hpp"
#include "execution/compilers/deliverables/financial_xlsx_resolution.hpp"

namespace vask::execution::compilers {
namespace {

struct DeliverableRow {
  std::string_view capability_id;
  std::string_view short_format;
  std::string_view router_description;
};

constexpr auto kDeliverableRows = std::to_array<DeliverableRow>({
    {kExecutiveDocxCapabilityId, "docx",
     "Compile one executive-ready Microsoft Word document with a title, H1 to H3 hierarchy, "
     "callout boxes, bullets, styled tables, and explicit page breaks."},
    {kFinancialXlsxCapabilityId, "xlsx",
     "Compile a formatted Excel workbook with typed columns, stable row identities, and verified "
     "aggregate, percentage, and grand-total formulas."},
});

routing::CapabilityDescriptor descriptor_for(const DeliverableRow& row) {
  const std::string id(row.capability_id);
  const std::string format(row.short_format);
  routing::CapabilityDescriptor d;
  d.capability_id = id;
  d.router_description = std::string(row.router_description);
  d.input_schema = downstream_model_schema(id);
  d.input_schema["properties"]["destinationRoot"] =
      foundation::Json::object({{"type", "string"}, {"minLength", 1}, {"maxLength", 8192}});
  d.output_schema = output_schema(id);
  d.downstream_model_schema = downstream_model_schema(id);
  d.native_executor_id = "deliverables." + format + ".native.v1";
  d.resource_resolver_id = id + ".resolver.v1";
  d.postcondition_verifier_id = "deliverables." + format + ".postcondition.v1";
  d.idempotency_strategy = "resolved_arguments_effect_digest_exactly_once";
  d.receipt_renderer_id = id + ".receipt.v1";
  d.localization_keys = {"capabilities.deliverables." + format + ".title",
                         "capabilities.common.progress", "capabilities.common.complete",
                         "capabilities.common.failed"};
  d.required_platform_permissions = {"macos.files_and_folders"};
  d.effect_metadata_inputs = {"operation",      "canonical_resources", "destinations",
                              "reversibility",  "origin_turn_id",      "proposed_action_id",
                              "resolved_argument_digest"};
  return d;
}

}  // namespace

direct::DirectStatus register_deliverable_compilers(direct::DirectExecution& registry,
                                                    OfficeOpener opener) {
  for (const DeliverableRow& row : kDeliverableRows) {
    routing::CapabilityDescriptor descriptor = descriptor_for(row);
    auto executor = std::make_shared<DeliverableExecutor>(descriptor.native_executor_id, opener);
    auto verifier = std::make_shared<DeliverableVerifier>(descriptor.postcondition_verifier_id);
    if (auto registered = registry.register_capability(std::move(descriptor), std::move(executor),
                                                       std::move(verifier));
        !registered) {
      return registered;
    }
  }
  return {};
}

}  // namespace vask::execution::compilers
