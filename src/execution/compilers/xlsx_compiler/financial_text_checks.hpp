// The text and identifier checks of the financial workbook's content.
#pragma once

#include <string_view>

#include "foundation/error.hpp"

namespace vask::execution::compilers::xlsx_compiler {

inline constexpr std::string_view kFinancialWorkbookInvalid = "financial_workbook_invalid";

// Fails with `message` under the code financial_workbook_invalid.
std::unexpected<foundation::Error> workbook_error(std::string message);

// A text with content: not blank after trimming Unicode white space, at most 32,000 characters
// (scalar values), no U+0000. Surrounding white space is accepted and kept.
// Errors: "financial workbook {name} is invalid".
foundation::Status validate_text(std::string_view text, std::string_view name);

// 1 to 128 bytes of ASCII letters, digits and "_", starting with a letter.
// Errors: "financial workbook {name} is invalid".
foundation::Status validate_identifier(std::string_view text, std::string_view name);

}  // namespace vask::execution::compilers::xlsx_compiler
