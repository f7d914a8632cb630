// The reported result of one evaluated formula cell, and the number format codes of the
// workbook's numeric columns.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "execution/compilers/office_models/financial_sheet.hpp"
#include "foundation/record.hpp"

namespace vask::execution::compilers::xlsx_compiler {

struct FinancialFormulaResult {
  std::string sheetName;
  std::string cell;  // e.g. "D9"
  std::string label;
  FinancialFormulaOperation operation = FinancialFormulaOperation::Sum;
  std::string column;
  double value = 0;
  FinancialColumnFormat format = FinancialColumnFormat::Text;

  friend bool operator==(const FinancialFormulaResult&, const FinancialFormulaResult&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = FinancialFormulaResult;
    return open_record("FinancialFormulaResult", required(&T::sheetName, "sheetName"),
                       required(&T::cell, "cell"), required(&T::label, "label"),
                       required(&T::operation, "operation"), required(&T::column, "column"),
                       required(&T::value, "value"), required(&T::format, "format"));
  }
};

// The number format code of a column format: "#,##0.00", "$#,##0.00;[Red]-$#,##0.00", "0.0%";
// none for text.
inline std::optional<std::string_view> number_format_code(FinancialColumnFormat format) {
  switch (format) {
    case FinancialColumnFormat::Number: return "#,##0.00";
    case FinancialColumnFormat::Currency: return "$#,##0.00;[Red]-$#,##0.00";
    case FinancialColumnFormat::Percentage: return "0.0%";
    case FinancialColumnFormat::Text: break;
  }
  return std::nullopt;
}

}  // namespace vask::execution::compilers::xlsx_compiler
