#include "execution/compilers/deliverable_requests/canonical_xlsx_identifier.hpp"

#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string canonical_xlsx_identifier(std::string_view text) {
  std::string out;
  const std::string_view trimmed = foundation::trim_white_space(text);
  for (std::size_t i = 0; i < trimmed.size();) {
    const char c = trimmed[i];
    if (is_ascii_letter(c) || is_digit(c)) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
      ++i;
      continue;
    }
    if (!out.empty() && out.back() != '_') out += '_';
    i += foundation::unit_at(trimmed, i).size();
  }
  // Cut first and strip after, so the result never ends in "_"; an identifier that needs the
  // "row_" prefix keeps room for it.
  const bool needs_prefix = !out.empty() && is_digit(out.front());
  const std::size_t limit = kXlsxIdentifierMaxBytes - (needs_prefix ? 4 : 0);
  if (out.size() > limit) out.resize(limit);
  while (!out.empty() && out.back() == '_') out.pop_back();
  if (needs_prefix) out.insert(0, "row_");
  return out;
}

}  // namespace vask::execution::compilers
