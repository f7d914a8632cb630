#include "execution/compilers/docx_compiler/executive_text_checks.hpp"

#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers::docx_compiler {
namespace {

std::unexpected<foundation::Error> invalid_text(std::string_view label) {
  return foundation::fail(std::string(kExecutiveDocumentInvalid),
                          "executive document " + std::string(label) + " is invalid");
}

std::string remove_all(std::string_view text, std::string_view mark) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t found = text.find(mark); found != std::string_view::npos;
       found = text.find(mark, start)) {
    out.append(text.substr(start, found - start));
    start = found + mark.size();
  }
  out.append(text.substr(start));
  return out;
}

}  // namespace

foundation::Status validate_optional_text(std::string_view text, std::string_view label) {
  if (foundation::count_scalar_values(text) > kMaxExecutiveTextCharacters ||
      text.find('\0') != std::string_view::npos) {
    return invalid_text(label);
  }
  return {};
}

foundation::Status validate_text(std::string_view text, std::string_view label) {
  if (foundation::trim_white_space(text).empty()) return invalid_text(label);
  return validate_optional_text(text, label);
}

std::string clean_markdown_text(std::string_view text) {
  return remove_all(remove_all(remove_all(foundation::trim_white_space(text), "**"), "__"), "`");
}

}  // namespace vask::execution::compilers::docx_compiler
