// The complete, validated description of one deliverable file: the `arguments` value of the
// call's resolved execution arguments, which the executor and the verifier read back. A union of
// the Word and the workbook kind under the tag "kind"; snake_case members; closed records.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "execution/compilers/deliverable_requests/document_evidence_contract.hpp"
#include "execution/compilers/deliverable_requests/document_source_links.hpp"
#include "execution/compilers/deliverable_requests/requested_office_structure.hpp"
#include "execution/compilers/office_models/executive_section.hpp"
#include "execution/compilers/office_models/financial_sheet.hpp"
#include "foundation/record.hpp"
#include "foundation/record_tagged.hpp"

namespace vask::execution::compilers {

struct ResolvedExecutiveDocx {
  std::string destination_root;
  std::string destination_path;
  std::string title;  // empty when the document has no title
  std::vector<docx_compiler::ExecutiveSection> sections;
  std::optional<DocumentEvidenceContractV1> evidence_contract;
  std::vector<DocumentSectionSourceLinksV2> source_links;
  std::optional<RequestedOfficeStructureV1> requested_office_structure;
  bool open_after_create = false;

  friend bool operator==(const ResolvedExecutiveDocx&, const ResolvedExecutiveDocx&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedExecutiveDocx;
    return closed_record("ResolvedExecutiveDocx",
                         required(&T::destination_root, "destination_root"),
                         required(&T::destination_path, "destination_path"),
                         required(&T::title, "title"), required(&T::sections, "sections"),
                         optional(&T::evidence_contract, "evidence_contract"),
                         required(&T::source_links, "source_links"),
                         optional(&T::requested_office_structure, "requested_office_structure"),
                         required(&T::open_after_create, "open_after_create"));
  }
};

struct ResolvedFinancialXlsx {
  std::string destination_root;
  std::string destination_path;
  xlsx_compiler::FinancialSheet primary_sheet;
  std::vector<xlsx_compiler::FinancialSheet> additional_sheets;
  std::optional<RequestedOfficeStructureV1> requested_office_structure;
  bool open_after_create = false;

  friend bool operator==(const ResolvedFinancialXlsx&, const ResolvedFinancialXlsx&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResolvedFinancialXlsx;
    return closed_record("ResolvedFinancialXlsx",
                         required(&T::destination_root, "destination_root"),
                         required(&T::destination_path, "destination_path"),
                         required(&T::primary_sheet, "primary_sheet"),
                         required(&T::additional_sheets, "additional_sheets"),
                         optional(&T::requested_office_structure, "requested_office_structure"),
                         required(&T::open_after_create, "open_after_create"));
  }
};

enum class DeliverableKind { executiveDocx, financialXlsx };
constexpr auto enum_texts(DeliverableKind) {
  using enum DeliverableKind;
  return std::to_array<foundation::EnumText<DeliverableKind>>(
      {{executiveDocx, "executiveDocx"}, {financialXlsx, "financialXlsx"}});
}

using ResolvedDeliverableArguments = std::variant<ResolvedExecutiveDocx, ResolvedFinancialXlsx>;

// "kind" first, then the kind's members in declared order; absent optionals as null.
inline foundation::Json resolved_deliverable_json(const ResolvedDeliverableArguments& arguments) {
  return foundation::write_tagged_variant<DeliverableKind>(arguments);
}

// Errors: the record readers' (missing or repeated "kind", an unknown kind or member, a missing
// required member, a wrong type).
inline foundation::Result<ResolvedDeliverableArguments> read_resolved_deliverable(
    const foundation::Json& json) {
  ResolvedDeliverableArguments read;
  if (auto status = foundation::read_tagged_variant<DeliverableKind>(json, read); !status) {
    return std::unexpected(std::move(status.error()));
  }
  return read;
}

}  // namespace vask::execution::compilers
