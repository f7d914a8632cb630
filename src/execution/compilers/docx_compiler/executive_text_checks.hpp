// The text checks of the executive Word document and the markdown clean-up of its texts.
#pragma once

#include <string>
#include <string_view>

#include "foundation/error.hpp"

namespace vask::execution::compilers::docx_compiler {

inline constexpr std::string_view kExecutiveDocumentInvalid = "executive_document_invalid";
inline constexpr std::size_t kMaxExecutiveTextCharacters = 32000;

// A text that must carry content: not blank after trimming Unicode white space, at most 32,000
// characters (scalar values), no U+0000.
// Errors: "executive document {label} is invalid".
foundation::Status validate_text(std::string_view text, std::string_view label);

// As validate_text, but an empty or blank text passes.
foundation::Status validate_optional_text(std::string_view text, std::string_view label);

// `text` trimmed of Unicode white space, then without "**", then without "__", then without "`".
// The result is not trimmed again.
std::string clean_markdown_text(std::string_view text);

}  // namespace vask::execution::compilers::docx_compiler
