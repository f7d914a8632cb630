// The resolution of an executive Word request: the title, the sections (given, from markdown, or
// the built-in report template), page breaks for a requested page count, the requested structure,
// the evidence contract, the writer's content limits, the destination folder and the new file's
// path; then digest-bound execution arguments and their effect. Writes nothing.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/compilers/deliverable_requests/deliverable_requests.hpp"
#include "execution/compilers/deliverable_requests/tool_resolution_diagnostic.hpp"
#include "execution/compilers/deliverables/deliverable_destination.hpp"
#include "execution/effects/effect_descriptor.hpp"

namespace vask::execution::compilers {

inline constexpr std::string_view kExportExecutiveDocxOperation = "export_executive_docx";

using ResolvedDeliverable =
    std::pair<arguments::ResolvedExecutionArguments, effects::EffectDescriptorV0>;

// Errors: a terminal diagnostic with no effect — "request_normalization" /
// "document_request_invalid" for the markdown, the page count or content past the writer's
// limits; the requested-structure and evidence checks' own; "destination_resolution" /
// "invalid_output_target" for the folder, the file name, an existing target or the effect;
// "argument_resolution" / "document_request_invalid" for arguments that cannot be bound.
std::expected<ResolvedDeliverable, ToolResolutionDiagnosticV1>
resolve_executive_docx_with_diagnostics(DeliverableEffectContext context,
                                        ExecutiveDocxExportRequest request);

// As above; a refusal is "DOCX resolution failed at {stage} with {code}".
DeliverableResult<ResolvedDeliverable> resolve_executive_docx(DeliverableEffectContext context,
                                                              ExecutiveDocxExportRequest request);

}  // namespace vask::execution::compilers
