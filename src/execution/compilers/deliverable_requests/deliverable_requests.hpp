// The request records of the two Office deliverables, read from the JSON that the argument
// normalisers make of model-authored arguments. Members may come in any order, unknown members
// are ignored, a positional array of at most eleven values is read too; null means absent for
// the optional members and is refused for the booleans and lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution/compilers/deliverable_requests/document_evidence_contract.hpp"
#include "execution/compilers/deliverable_requests/document_source_links.hpp"
#include "execution/compilers/deliverable_requests/requested_office_structure.hpp"
#include "execution/compilers/office_models/executive_section.hpp"
#include "execution/compilers/office_models/financial_sheet.hpp"
#include "foundation/record.hpp"

namespace vask::execution::compilers {

struct ExecutiveDocxExportRequest {
  std::optional<std::string> destinationRoot;
  std::optional<std::string> title;
  bool suppressDefaultTitle = false;
  std::vector<docx_compiler::ExecutiveSection> sections;
  std::optional<std::string> contentMarkdown;
  std::optional<std::string> outputFilename;
  std::optional<std::uint8_t> pageCount;
  bool openAfterCreate = false;
  std::optional<DocumentEvidenceContractV1> evidenceContract;
  std::vector<DocumentSectionSourceLinksV2> sourceLinks;
  std::optional<RequestedOfficeStructureV1> requestedOfficeStructure;

  friend bool operator==(const ExecutiveDocxExportRequest&,
                         const ExecutiveDocxExportRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ExecutiveDocxExportRequest;
    return open_record(
        "ExecutiveDocxExportRequest",
        optional(&T::destinationRoot, "destinationRoot").position_may_be_missing(),
        optional(&T::title, "title").position_may_be_missing(),
        defaulted(&T::suppressDefaultTitle, "suppressDefaultTitle"),
        defaulted(&T::sections, "sections"),
        optional(&T::contentMarkdown, "contentMarkdown").position_may_be_missing(),
        optional(&T::outputFilename, "outputFilename").position_may_be_missing(),
        optional(&T::pageCount, "pageCount").position_may_be_missing(),
        defaulted(&T::openAfterCreate, "openAfterCreate"),
        optional(&T::evidenceContract, "evidenceContract").position_may_be_missing(),
        defaulted(&T::sourceLinks, "sourceLinks"),
        optional(&T::requestedOfficeStructure, "requestedOfficeStructure")
            .position_may_be_missing());
  }

  // Reads the request from an object or a positional array; any other value is refused.
  static foundation::Result<ExecutiveDocxExportRequest> from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<ExecutiveDocxExportRequest>(json);
  }
};

struct FinancialXlsxExportRequest {
  std::optional<std::string> destinationRoot;
  std::optional<std::string> sheetName;
  std::vector<xlsx_compiler::FinancialHeader> headers;
  std::vector<std::vector<xlsx_compiler::FinancialCell>> rows;
  std::vector<std::string> rowIds;
  std::vector<xlsx_compiler::FinancialFormulaRow> formulas;
  std::optional<std::string> outputFilename;
  std::optional<std::string> note;
  std::vector<xlsx_compiler::FinancialSheet> additionalSheets;
  bool openAfterCreate = false;
  std::optional<RequestedOfficeStructureV1> requestedOfficeStructure;

  friend bool operator==(const FinancialXlsxExportRequest&,
                         const FinancialXlsxExportRequest&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FinancialXlsxExportRequest;
    return open_record(
        "FinancialXlsxExportRequest",
        optional(&T::destinationRoot, "destinationRoot").position_may_be_missing(),
        optional(&T::sheetName, "sheetName").position_may_be_missing(),
        defaulted(&T::headers, "headers"), defaulted(&T::rows, "rows"),
        defaulted(&T::rowIds, "rowIds"), defaulted(&T::formulas, "formulas"),
        optional(&T::outputFilename, "outputFilename").position_may_be_missing(),
        optional(&T::note, "note").position_may_be_missing(),
        defaulted(&T::additionalSheets, "additionalSheets"),
        defaulted(&T::openAfterCreate, "openAfterCreate"),
        optional(&T::requestedOfficeStructure, "requestedOfficeStructure")
            .position_may_be_missing());
  }

  // Reads the request from an object or a positional array; any other value is refused.
  static foundation::Result<FinancialXlsxExportRequest> from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<FinancialXlsxExportRequest>(json);
  }
};

}  // namespace vask::execution::compilers
