// Short makers of workbook cells for the deliverable tests.
#pragma once

#include <string>
#include <variant>

#include "execution/compilers/office_models/financial_sheet.hpp"

namespace vask::execution::compilers::testing {

inline xlsx_compiler::FinancialCell text(std::string value) { return {std::move(value)}; }
inline xlsx_compiler::FinancialCell number(double value) { return {value}; }
inline xlsx_compiler::FinancialCell empty() { return {std::monostate{}}; }

}  // namespace vask::execution::compilers::testing
