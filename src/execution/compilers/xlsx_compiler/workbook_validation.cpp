#include "execution/compilers/xlsx_compiler/workbook_validation.hpp"

#include <algorithm>
#include <cmath>

#include "execution/compilers/xlsx_compiler/cell_text.hpp"
#include "execution/compilers/xlsx_compiler/financial_text_checks.hpp"
#include "execution/compilers/xlsx_compiler/formula_evaluation.hpp"
#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

constexpr std::size_t kMaxSheetNameCharacters = 31;
constexpr std::size_t kMaxHeaders = 64;
constexpr std::size_t kMaxRows = 5000;
constexpr std::size_t kMaxFormulaRows = 32;

foundation::Status validate_cells(const FinancialSheet& sheet) {
  for (const auto& row : sheet.rows) {
    if (row.size() > sheet.headers.size()) {
      return workbook_error("financial workbook row is wider than its headers");
    }
    for (const FinancialCell& cell : row) {
      if (const auto* text = std::get_if<std::string>(&cell.value)) {
        if (auto valid = validate_text(*text, "cell"); !valid) return valid;
      } else if (const auto* number = std::get_if<double>(&cell.value);
                 number != nullptr && !std::isfinite(*number)) {
        return workbook_error("financial workbook number is not finite");
      }
    }
  }
  return {};
}

foundation::Status validate_formula_rows(const FinancialSheet& sheet) {
  for (const FinancialFormulaRow& formula : sheet.formulas) {
    const auto* legacy = std::get_if<LegacyFinancialFormulaRow>(&formula.row);
    const std::string& label =
        legacy != nullptr ? legacy->label : std::get<TypedFinancialFormulaRow>(formula.row).label;
    if (auto valid = validate_text(label, "formula label"); !valid) return valid;
    if (legacy == nullptr) continue;
    if (legacy->columns.empty() || legacy->columns.size() > sheet.headers.size()) {
      return workbook_error("financial workbook formula columns are invalid");
    }
    for (const std::string& column : legacy->columns) {
      if (auto index = numeric_column_index(sheet.headers, column); !index) {
        return std::unexpected(index.error());
      }
    }
  }
  return {};
}

}  // namespace

std::string lower_case_sheet_name(std::string_view name) {
  std::string lower;
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(name)) {
    if (unit.scalar > 0x10FFFF) {
      lower.append(name.substr(unit.start, unit.end - unit.start));
      continue;
    }
    for (const char32_t scalar : foundation::lowercase_scalar(unit.scalar)) {
      append_utf8_scalar(lower, scalar);
    }
  }
  return lower;
}

foundation::Result<std::vector<ResolvedFormulaCell>> validate_sheet(
    const FinancialSheet& sheet, const std::vector<std::string>& earlier_lower_names) {
  const std::string_view trimmed = foundation::trim_white_space(sheet.sheetName);
  const std::size_t characters = foundation::count_scalar_values(trimmed);
  if (characters == 0 || characters > kMaxSheetNameCharacters ||
      trimmed.find_first_of("*/:?[\\]") != std::string_view::npos) {
    return workbook_error("financial workbook sheet name is invalid");
  }
  if (sheet.headers.empty() || sheet.headers.size() > kMaxHeaders || sheet.rows.empty() ||
      sheet.rows.size() > kMaxRows || sheet.formulas.size() > kMaxFormulaRows) {
    return workbook_error("financial workbook sheet dimensions are invalid");
  }
  for (std::size_t index = 0; index < sheet.headers.size(); ++index) {
    if (auto valid = validate_text(sheet.headers[index].label, "header"); !valid) {
      return std::unexpected(valid.error());
    }
    for (std::size_t earlier = 0; earlier < index; ++earlier) {
      if (sheet.headers[earlier].label == sheet.headers[index].label) {
        return workbook_error("financial workbook headers must be unique");
      }
    }
  }
  if (auto valid = validate_cells(sheet); !valid) return std::unexpected(valid.error());
  if (auto valid = validate_formula_rows(sheet); !valid) return std::unexpected(valid.error());
  auto cells = resolved_formula_cells(sheet);
  if (!cells) return std::unexpected(cells.error());
  if (sheet.note) {
    if (auto valid = validate_text(*sheet.note, "note"); !valid) return std::unexpected(valid.error());
  }
  if (std::ranges::find(earlier_lower_names, lower_case_sheet_name(sheet.sheetName)) !=
      earlier_lower_names.end()) {
    return workbook_error("financial workbook sheet names must be unique");
  }
  return cells;
}

}  // namespace vask::execution::compilers::xlsx_compiler
