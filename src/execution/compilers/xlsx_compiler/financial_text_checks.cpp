#include "execution/compilers/xlsx_compiler/financial_text_checks.hpp"

#include <algorithm>
#include <string>

#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

constexpr std::size_t kMaxTextCharacters = 32000;
constexpr std::size_t kMaxIdentifierBytes = 128;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::unexpected<foundation::Error> invalid(std::string_view name) {
  return workbook_error("financial workbook " + std::string(name) + " is invalid");
}

}  // namespace

std::unexpected<foundation::Error> workbook_error(std::string message) {
  return foundation::fail(std::string(kFinancialWorkbookInvalid), std::move(message));
}

foundation::Status validate_text(std::string_view text, std::string_view name) {
  if (foundation::trim_white_space(text).empty() ||
      foundation::count_scalar_values(text) > kMaxTextCharacters ||
      text.find('\0') != std::string_view::npos) {
    return invalid(name);
  }
  return {};
}

foundation::Status validate_identifier(std::string_view text, std::string_view name) {
  const bool valid = !text.empty() && text.size() <= kMaxIdentifierBytes &&
                     is_ascii_letter(text.front()) && std::ranges::all_of(text, [](char c) {
                       return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '_';
                     });
  if (!valid) return invalid(name);
  return {};
}

}  // namespace vask::execution::compilers::xlsx_compiler
