// The parts of the financial workbook package around its worksheets: content types,
// relationships, the workbook with its sheet list, the cell formats and the document properties.
// Fixed texts apart from the sheet names; nothing carries a time stamp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "execution/compilers/office_models/financial_sheet.hpp"
#include "foundation/office_zip.hpp"

namespace vask::execution::compilers::xlsx_compiler {

// Style indexes of the cell formats written into "xl/styles.xml".
enum class CellStyle : std::uint32_t {
  Default = 0,
  Header = 1,
  TextData = 2,
  NumberData = 3,
  CurrencyData = 4,
  PercentageData = 5,
  Formula = 6,
  FormulaNumber = 7,
  FormulaCurrency = 8,
  FormulaPercentage = 9,
  Note = 10,
};

// The data format of a column, and the formula cell format with the column's number format.
CellStyle data_style(FinancialColumnFormat format);
CellStyle formula_style(FinancialColumnFormat format);

// Every part but the worksheets, which go in as "xl/worksheets/sheet{n}.xml" (n from 1).
foundation::office_zip::OfficeParts workbook_package_parts(
    const std::vector<std::string>& sheet_names);

}  // namespace vask::execution::compilers::xlsx_compiler
