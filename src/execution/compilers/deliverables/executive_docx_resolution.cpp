#include "execution/compilers/deliverables/executive_docx_resolution.hpp"

#include "a6_tools/paths.hpp"
#include "execution/compilers/deliverables/evidence_contract_check.hpp"
#include "execution/compilers/deliverables/executive_report_template.hpp"
#include "execution/compilers/deliverables/requested_structure_checks.hpp"
#include "execution/compilers/deliverables/resolved_deliverable_arguments.hpp"
#include "execution/compilers/docx_compiler/executive_document_validation.hpp"
#include "execution/compilers/docx_compiler/executive_markdown.hpp"

namespace vask::execution::compilers {
namespace {

using docx_compiler::ExecutiveSection;

constexpr std::string_view kDefaultTitle = "Executive Report";
constexpr std::uint8_t kMaxPageCount = 12;

std::unexpected<ToolResolutionDiagnosticV1> refuse(std::string_view stage, std::string_view code,
                                                   std::string_view path) {
  return std::unexpected(executive_docx_refusal(stage, code, path));
}

std::unexpected<ToolResolutionDiagnosticV1> invalid_request(std::string_view path) {
  return refuse("request_normalization", "document_request_invalid", path);
}

std::unexpected<ToolResolutionDiagnosticV1> invalid_target(std::string_view path) {
  return refuse("destination_resolution", "invalid_output_target", path);
}

}  // namespace

std::expected<ResolvedDeliverable, ToolResolutionDiagnosticV1>
resolve_executive_docx_with_diagnostics(DeliverableEffectContext context,
                                        ExecutiveDocxExportRequest request) {
  std::optional<docx_compiler::ParsedExecutiveMarkdown> parsed;
  if (request.sections.empty() && request.contentMarkdown) {
    auto markdown = docx_compiler::parse_executive_markdown(*request.contentMarkdown);
    if (!markdown) return invalid_request("$.contentMarkdown");
    parsed = std::move(*markdown);
  }

  std::string title;
  if (!request.suppressDefaultTitle) {
    const std::optional<std::string> given = nonempty(request.title);
    std::optional<std::string> markdown_title = parsed ? parsed->title : std::nullopt;
    if (given && markdown_title && *markdown_title != *given) {
      // A different markdown title heads content that stood before any other heading; over a
      // headed first section it is dropped, so no empty section shifts the source links.
      ExecutiveSection& first = parsed->sections.front();
      if (first.heading.empty()) {
        first.heading = *markdown_title;
        first.headingLevel = 1;
      }
      markdown_title.reset();
    }
    title = given ? *given : markdown_title ? *markdown_title : std::string(kDefaultTitle);
  }

  std::vector<ExecutiveSection> sections;
  if (!request.sections.empty()) {
    sections = std::move(request.sections);
  } else if (parsed) {
    sections = std::move(parsed->sections);
  } else {
    sections = executive_report_template(title.empty() ? kDefaultTitle : std::string_view(title));
  }

  if (request.pageCount) {
    const std::size_t pages = *request.pageCount;
    if (pages < 1 || pages > kMaxPageCount || pages > sections.size()) {
      return invalid_request("$.pageCount");
    }
    for (ExecutiveSection& section : sections) section.pageBreakBefore = false;
    for (std::size_t k = 1; k < pages; ++k) {
      sections[k * sections.size() / pages].pageBreakBefore = true;
    }
  }

  if (request.requestedOfficeStructure) {
    if (auto checked = validate_requested_office_structure(*request.requestedOfficeStructure,
                                                           title, sections);
        !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  if (request.evidenceContract) {
    if (auto checked = validate_document_evidence_contract(*request.evidenceContract, title,
                                                           sections, request.sourceLinks);
        !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  // The writer's limits are checked here too, so a document it would refuse never reserves an
  // effect.
  if (!docx_compiler::validate_executive_document(title, sections, request.sourceLinks)) {
    return invalid_request("$");
  }

  auto root = resolve_destination_root(request.destinationRoot);
  if (!root) return invalid_target("$.destinationRoot");
  std::string filename;
  if (auto given = nonempty(request.outputFilename)) {
    filename = std::move(*given);
  } else {
    filename = generated_output_filename(title, "docx");
  }
  if (!validate_output_filename(filename, "docx")) return invalid_target("$.outputFilename");
  auto target = a6_tools::paths::resolve_new_target(*root, filename);
  if (!target) return invalid_target("$.outputFilename");

  ResolvedExecutiveDocx resolved{path_text(*root),
                                 path_text(*target),
                                 std::move(title),
                                 std::move(sections),
                                 std::move(request.evidenceContract),
                                 std::move(request.sourceLinks),
                                 std::move(request.requestedOfficeStructure),
                                 request.openAfterCreate};
  auto value = foundation::run_guarded("deliverable_arguments_invalid", "", [&] {
    return resolved_deliverable_json(ResolvedDeliverableArguments(std::move(resolved)));
  });
  if (!value) return refuse("argument_resolution", "document_request_invalid", "$");
  auto arguments = arguments::ResolvedExecutionArguments::create(
      kExecutiveDocxCapabilityId, kExportExecutiveDocxOperation, std::move(*value));
  if (!arguments) return refuse("argument_resolution", "document_request_invalid", "$");
  auto resolved_effect = effect(std::move(context), *root, *target, std::move(*arguments));
  if (!resolved_effect) return invalid_target("$.outputFilename");
  return std::move(*resolved_effect);
}

DeliverableResult<ResolvedDeliverable> resolve_executive_docx(DeliverableEffectContext context,
                                                              ExecutiveDocxExportRequest request) {
  auto resolved = resolve_executive_docx_with_diagnostics(std::move(context), std::move(request));
  if (!resolved) return std::unexpected(resolved.error().text_form());
  return std::move(*resolved);
}

}  // namespace vask::execution::compilers
