#include "execution/compilers/xlsx_compiler/xlsx_compile.hpp"

#include <limits>

#include "a6_tools/office_verify.hpp"
#include "execution/compilers/xlsx_compiler/financial_text_checks.hpp"
#include "execution/compilers/xlsx_compiler/formula_evaluation.hpp"
#include "execution/compilers/xlsx_compiler/workbook_read_back.hpp"
#include "execution/compilers/xlsx_compiler/workbook_validation.hpp"
#include "execution/compilers/xlsx_compiler/worksheet_xml.hpp"
#include "execution/compilers/xlsx_compiler/xlsx_package_parts.hpp"
#include "foundation/office_zip.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

constexpr std::size_t kMaxAdditionalSheets = 23;

// Names that spreadsheet applications cannot show or that they read as quoting.
foundation::Status check_writable_sheet_name(std::string_view name) {
  if (foundation::has_control_character(name)) {
    return workbook_error("financial workbook sheet name failed: sheet name holds a control character");
  }
  if (name.starts_with('\'') || name.ends_with('\'')) {
    return workbook_error(
        "financial workbook sheet name failed: sheet name begins or ends with an apostrophe");
  }
  return {};
}

}  // namespace

foundation::Result<CompiledWorkbook> compile(const FinancialSheet& primary,
                                             const std::vector<FinancialSheet>& additional) {
  if (additional.size() > kMaxAdditionalSheets) {
    return workbook_error("financial workbook sheet count is invalid");
  }
  std::vector<const FinancialSheet*> sheets{&primary};
  for (const FinancialSheet& sheet : additional) sheets.push_back(&sheet);
  std::vector<std::string> lower_names;
  // The formula cells of each sheet, evaluated once by the validation.
  std::vector<std::vector<ResolvedFormulaCell>> sheet_cells;
  for (const FinancialSheet* sheet : sheets) {
    auto cells = validate_sheet(*sheet, lower_names);
    if (!cells) return std::unexpected(cells.error());
    sheet_cells.push_back(std::move(*cells));
    lower_names.push_back(lower_case_sheet_name(sheet->sheetName));
  }
  std::vector<FinancialFormulaResult> results;
  for (std::size_t index = 0; index < sheets.size(); ++index) {
    append_formula_results(*sheets[index], sheet_cells[index], results);
  }

  std::vector<std::string> names;
  for (const FinancialSheet* sheet : sheets) names.push_back(sheet->sheetName);
  foundation::office_zip::OfficeParts parts = workbook_package_parts(names);
  std::uint32_t formula_count = 0;
  for (std::size_t index = 0; index < sheets.size(); ++index) {
    if (auto writable = check_writable_sheet_name(sheets[index]->sheetName); !writable) {
      return std::unexpected(writable.error());
    }
    const std::vector<ResolvedFormulaCell>& cells = sheet_cells[index];
    parts["xl/worksheets/sheet" + std::to_string(index + 1) + ".xml"] =
        worksheet_xml(*sheets[index], cells);
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - formula_count;
    formula_count += cells.size() > room ? room : static_cast<std::uint32_t>(cells.size());
  }
  auto bytes = foundation::office_zip::write_store_zip(parts);
  if (!bytes) return workbook_error("XLSX package creation failed: " + bytes.error().message);
  if (auto checked = a6_tools::office::verify("xlsx", *bytes); !checked) {
    return std::unexpected(checked.error());
  }
  const auto sheet_count = static_cast<std::uint32_t>(sheets.size());
  if (auto read_back = verify_workbook(*bytes, sheet_count, formula_count); !read_back) {
    return std::unexpected(read_back.error());
  }
  return CompiledWorkbook{std::move(*bytes), std::move(results), formula_count, sheet_count};
}

}  // namespace vask::execution::compilers::xlsx_compiler
