#include "execution/compilers/deliverables/deliverable_verifier.hpp"

#include <filesystem>

#include "a6_tools/office_verify.hpp"
#include "a6_tools/paths.hpp"
#include "execution/compilers/deliverables/deliverable_destination.hpp"
#include "execution/compilers/deliverables/deliverable_executor.hpp"
#include "execution/compilers/deliverables/evidence_contract_check.hpp"
#include "execution/compilers/deliverables/requested_structure_checks.hpp"
#include "execution/compilers/deliverables/resolved_deliverable_arguments.hpp"
#include "execution/compilers/docx_compiler/docx_read_back.hpp"
#include "execution/compilers/xlsx_compiler/formula_evaluation.hpp"
#include "execution/compilers/xlsx_compiler/workbook_read_back.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using postconditions::PostconditionEvidence;
using postconditions::PostconditionResult;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

PostconditionResult<ResolvedDeliverableArguments> read_arguments(
    const arguments::ResolvedExecutionArguments& arguments) {
  auto read = read_resolved_deliverable(arguments.value);
  if (!read) return fail("deliverable verifier arguments are invalid");
  return std::move(*read);
}

Json optional_json(const auto& value) {
  return value ? foundation::write_json_value(*value) : Json(nullptr);
}

const std::string* text_member(const Json& object, std::string_view name) {
  const auto found = object.find(std::string(name));
  if (found == object.end() || !found->is_string()) return nullptr;
  return &found->get_ref<const std::string&>();
}

PostconditionResult<std::uint64_t> required_result_u64(const Json& result, std::string_view name) {
  const auto found = result.find(std::string(name));
  if (found == result.end() || !found->is_number_unsigned()) {
    return fail("deliverable result " + std::string(name) + " is missing");
  }
  return found->get<std::uint64_t>();
}

bool is_unsigned(const Json& object, std::string_view name) {
  const auto found = object.find(std::string(name));
  return found != object.end() && found->is_number_unsigned();
}

Json document_expectation(const ResolvedExecutiveDocx& docx) {
  std::uint64_t tables = 0;
  std::uint64_t breaks = 0;
  for (std::size_t i = 0; i < docx.sections.size(); ++i) {
    if (docx.sections[i].table) ++tables;
    if (i > 0 && docx.sections[i].pageBreakBefore) ++breaks;
  }
  std::uint64_t links = 0;
  for (const auto& group : docx.source_links) links += group.links.size();
  Json document = Json::object();
  document["contentDigest"] =
      docx_compiler::executive_document_digest(docx.title, docx.sections, docx.source_links);
  document["sectionCount"] = static_cast<std::uint64_t>(docx.sections.size());
  document["tableCount"] = tables;
  document["sourceLinkCount"] = links;
  document["sourceSectionCount"] = static_cast<std::uint64_t>(docx.source_links.size());
  document["pageBreakCount"] = breaks;
  return document;
}

Json evidence_inspection(const DocumentEvidenceContractV1& contract, const Json& semantic) {
  bool limitations_present = true;
  for (const std::string& limitation : contract.limitations) {
    if (foundation::trim_white_space(limitation).empty()) limitations_present = false;
  }
  Json inspection = Json::object();
  inspection["schemaVersion"] = contract.schemaVersion;
  inspection["sourceCount"] = static_cast<std::uint64_t>(contract.sourceEvidence.size());
  inspection["citedEvidenceCount"] = static_cast<std::uint64_t>(contract.citedEvidenceIds.size());
  inspection["requiredClaimCount"] = static_cast<std::uint64_t>(contract.requiredClaimKeys.size());
  inspection["claimCitationCount"] = static_cast<std::uint64_t>(contract.claimCitations.size());
  inspection["sourceLinkCount"] = semantic.at("sourceLinkCount");
  inspection["sourceSectionCount"] = semantic.at("sourceSectionCount");
  inspection["sourceLinksMatched"] = semantic.at("sourceLinksMatched");
  inspection["limitationsPresent"] = limitations_present;
  inspection["asOfStatementPresent"] =
      contract.asOfStatement && !foundation::trim_white_space(*contract.asOfStatement).empty();
  inspection["mechanicallyMatched"] = true;
  inspection["requestedStructureMatched"] = true;
  return inspection;
}

PostconditionResult<void> observe_docx(const ResolvedExecutiveDocx& docx, const std::string& bytes,
                                       const Json& result, Json& observed) {
  if (docx.requested_office_structure) {
    if (auto checked = validate_requested_office_structure(*docx.requested_office_structure,
                                                           docx.title, docx.sections);
        !checked) {
      return fail(checked.error().text_form());
    }
  }
  if (docx.evidence_contract) {
    if (auto checked = validate_document_evidence_contract(*docx.evidence_contract, docx.title,
                                                           docx.sections, docx.source_links);
        !checked) {
      return fail(checked.error().text_form());
    }
  }
  auto semantic =
      docx_compiler::verify_document_semantics(bytes, docx.title, docx.sections, docx.source_links);
  if (!semantic) return fail(semantic.error().message);
  auto breaks = required_result_u64(result, "pageBreakCount");
  if (!breaks) return std::unexpected(breaks.error());
  if (!is_unsigned(*semantic, "pageBreakCount")) {
    return fail("compiled DOCX semantic page-break count is missing");
  }
  if (semantic->at("pageBreakCount").get<std::uint64_t>() != *breaks) {
    return fail("compiled DOCX page-break structure did not match its receipt");
  }
  if (!is_unsigned(*semantic, "sourceLinkCount")) return fail("compiled DOCX source-link count is missing");
  if (!is_unsigned(*semantic, "sourceSectionCount")) {
    return fail("compiled DOCX source-section count is missing");
  }
  if (!semantic->contains("sourceLinksMatched") || !semantic->at("sourceLinksMatched").is_boolean()) {
    return fail("compiled DOCX source-link evidence is missing");
  }
  observed["pageBreakCount"] = *breaks;
  observed["semanticInspection"] = *semantic;
  if (docx.requested_office_structure) {
    Json inspection = Json::object();
    inspection["titleConstrained"] = docx.requested_office_structure->title.has_value();
    inspection["requestedHeadingCount"] =
        static_cast<std::uint64_t>(docx.requested_office_structure->headings.size());
    inspection["matched"] = true;
    observed["requestedStructureInspection"] = std::move(inspection);
  }
  if (docx.evidence_contract) {
    observed["evidenceInspection"] = evidence_inspection(*docx.evidence_contract, *semantic);
  }
  return {};
}

PostconditionResult<void> observe_xlsx(const ResolvedFinancialXlsx& xlsx, const std::string& bytes,
                                       const Json& result, Json& observed) {
  auto sheets = required_result_u64(result, "sheetCount");
  if (!sheets) return std::unexpected(sheets.error());
  auto formulas = required_result_u64(result, "formulaCount");
  if (!formulas) return std::unexpected(formulas.error());
  const auto claimed = result.find("formulaResults");
  if (claimed == result.end()) return fail("deliverable formula results are missing");
  auto claimed_results =
      foundation::read_json_value<std::vector<xlsx_compiler::FinancialFormulaResult>>(*claimed);
  if (!claimed_results) return fail("deliverable formula results are invalid");
  auto expected_results = xlsx_compiler::formula_results(xlsx.primary_sheet, xlsx.additional_sheets);
  if (!expected_results) return fail(expected_results.error().message);
  if (*claimed_results != *expected_results) return fail("deliverable formula results did not match");
  auto semantic =
      xlsx_compiler::verify_workbook_semantics(bytes, xlsx.primary_sheet, xlsx.additional_sheets);
  if (!semantic) return fail(semantic.error().message);
  if (xlsx.requested_office_structure) {
    if (auto checked = validate_requested_xlsx_structure(*xlsx.requested_office_structure,
                                                         xlsx.primary_sheet, xlsx.additional_sheets);
        !checked) {
      return fail(checked.error());
    }
  }
  std::uint64_t formula_sum = 0;
  const auto sheet_list = semantic->find("sheets");
  const bool counts_readable = is_unsigned(*semantic, "sheetCount") &&
                               sheet_list != semantic->end() && sheet_list->is_array();
  if (counts_readable) {
    for (const Json& sheet : *sheet_list) {
      if (sheet.is_object() && is_unsigned(sheet, "formulaCount")) {
        formula_sum += sheet.at("formulaCount").get<std::uint64_t>();
      }
    }
  }
  if (!counts_readable || semantic->at("sheetCount").get<std::uint64_t>() != *sheets ||
      formula_sum != *formulas) {
    return fail("compiled XLSX semantic counts did not match");
  }
  observed["sheetCount"] = *sheets;
  observed["formulaCount"] = *formulas;
  observed["formulaResults"] = foundation::write_json_value(*claimed_results);
  observed["semanticInspection"] = *semantic;
  return {};
}

}  // namespace

PostconditionResult<std::string> required_path_filename(std::string_view path) {
  const fs::path parsed{std::string(path)};
  const std::string name = parsed.filename().string();
  if (name.empty() || name == "." || name == ".." || !foundation::is_valid_utf8(name)) {
    return fail("deliverable filename is invalid");
  }
  return name;
}

PostconditionResult<postconditions::PostconditionExpectationSet> DeliverableVerifier::expectations(
    std::span<const routing::SemanticPostcondition> required_checks,
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) const {
  auto read = read_arguments(arguments);
  if (!read) return std::unexpected(read.error());
  const bool docx = std::holds_alternative<ResolvedExecutiveDocx>(*read);
  const std::string& destination =
      std::visit([](const auto& kind) -> const std::string& { return kind.destination_path; }, *read);
  auto name = required_path_filename(destination);
  if (!name) return std::unexpected(name.error());
  Json expected = Json::object();
  Json identity = Json::object();
  identity["fileName"] = *name;
  identity["format"] = docx ? "docx" : "xlsx";
  expected["artifactIdentity"] = std::move(identity);
  if (docx) {
    const auto& document = std::get<ResolvedExecutiveDocx>(*read);
    expected["document"] = document_expectation(document);
    expected["evidenceContract"] = optional_json(document.evidence_contract);
    expected["requestedStructure"] = optional_json(document.requested_office_structure);
    expected["openAfterCreate"] = document.open_after_create;
  } else {
    const auto& workbook = std::get<ResolvedFinancialXlsx>(*read);
    auto semantic =
        xlsx_compiler::semantic_expectation(workbook.primary_sheet, workbook.additional_sheets);
    if (!semantic) return fail(semantic.error().message);
    expected["workbook"] = std::move(*semantic);
    expected["requestedStructure"] = optional_json(workbook.requested_office_structure);
    expected["openAfterCreate"] = workbook.open_after_create;
  }
  return postconditions::PostconditionExpectationSet::make(
      verifier_id_, effect.capability_id,
      std::vector<routing::SemanticPostcondition>(required_checks.begin(), required_checks.end()),
      std::move(expected));
}

PostconditionResult<PostconditionEvidence> DeliverableVerifier::verify(
    const effects::EffectDescriptorV0&, const arguments::ResolvedExecutionArguments& arguments,
    const Json& result) const {
  auto read = read_arguments(arguments);
  if (!read) return std::unexpected(read.error());
  if (!result.is_object()) return fail("deliverable result canonicalPath is missing");
  for (const char* name : {"canonicalPath", "format", "contentSha256", "artifactId", "displayName"}) {
    const std::string* text = text_member(result, name);
    if (text == nullptr || text->empty()) {
      return fail("deliverable result " + std::string(name) + " is missing");
    }
  }
  const auto opened_member = result.find("openedInOffice");
  if (opened_member == result.end() || !opened_member->is_boolean()) {
    return fail("deliverable Office-open evidence is missing");
  }
  const bool opened = opened_member->get<bool>();
  const std::string& path = *text_member(result, "canonicalPath");
  const std::string& format = *text_member(result, "format");
  const std::string& claimed_digest = *text_member(result, "contentSha256");
  const std::string& artifact_id = *text_member(result, "artifactId");
  const bool open_requested =
      std::visit([](const auto& kind) { return kind.open_after_create; }, *read);
  const std::string& destination =
      std::visit([](const auto& kind) -> const std::string& { return kind.destination_path; }, *read);
  if (path != destination) return fail("deliverable artifact filename did not match its accepted request");
  auto name = required_path_filename(destination);
  if (!name) return std::unexpected(name.error());
  if (*text_member(result, "displayName") != *name) {
    return fail("deliverable artifact filename did not match its accepted request");
  }
  const std::string* failure_code = text_member(result, "officeOpenFailureCode");
  if (failure_code != nullptr) {
    if (*failure_code != kViewerOpenFailed || !open_requested || opened) {
      return fail("deliverable viewer failure evidence did not match its request");
    }
  } else if (opened != open_requested) {
    return fail("deliverable Office-open evidence did not match its request");
  }
  if (deliverable_artifact_id(path, claimed_digest) != artifact_id) {
    return fail("deliverable artifact identity did not match");
  }
  auto identity = a6_tools::paths::current_identity(path);
  if (!identity) return fail(identity.error().message());
  auto bytes = a6_tools::paths::read_bound_file(path, *identity, a6_tools::paths::kNativeByteBound);
  if (!bytes) return fail(bytes.error().message());
  const std::string digest = foundation::sha256_hex(*bytes);
  if (auto checked = a6_tools::office::verify(format, *bytes); !checked) {
    return fail(checked.error().message);
  }

  Json observed = Json::object();
  observed["canonicalPath"] = path;
  observed["contentSha256"] = digest;
  observed["byteCount"] = identity->byteLength;
  observed["artifactId"] = artifact_id;
  observed["displayName"] = *name;
  observed["regularFile"] = true;
  observed["reopened"] = true;
  observed["format"] = format;
  observed["openedInOffice"] = opened;
  if (failure_code != nullptr) observed["officeOpenFailureCode"] = *failure_code;
  if (format == "docx") {
    const auto* docx = std::get_if<ResolvedExecutiveDocx>(&*read);
    if (docx == nullptr) return fail("deliverable format did not match its arguments");
    if (auto done = observe_docx(*docx, *bytes, result, observed); !done) {
      return std::unexpected(done.error());
    }
  } else if (format == "xlsx") {
    const auto* xlsx = std::get_if<ResolvedFinancialXlsx>(&*read);
    if (xlsx == nullptr) return fail("deliverable format did not match its arguments");
    if (auto done = observe_xlsx(*xlsx, *bytes, result, observed); !done) {
      return std::unexpected(done.error());
    }
  } else {
    return fail("deliverable result format is invalid");
  }
  observed["artifactCreated"] = true;
  observed["proposalMatched"] = true;
  observed["requestedStructureMatched"] = true;
  observed["visualQualificationPassed"] = nullptr;
  return PostconditionEvidence{verifier_id_, digest == claimed_digest, std::move(observed)};
}

}  // namespace vask::execution::compilers
