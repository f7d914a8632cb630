#include "execution/documents/comparison/text_normalization.hpp"

#include <algorithm>
#include <cstddef>

#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::comparison {

namespace {

constexpr std::size_t kJaccardWordLimit = 200;

bool kept_scalar(char32_t scalar) {
  return scalar == U'$' || scalar == U'%' || scalar == U'.' ||
         foundation::is_alphabetic_or_numeric(scalar);
}

}  // namespace

std::string normalize_text(std::string_view text) {
  std::string normalized;
  normalized.reserve(text.size());
  bool separator_pending = false;
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(text)) {
    // ASCII needs no case table: the common case stays cheap.
    if (unit.scalar < 0x80) {
      char byte = static_cast<char>(unit.scalar);
      if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
      const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                        byte == '$' || byte == '%' || byte == '.';
      if (!kept) {
        separator_pending = !normalized.empty();
        continue;
      }
      if (separator_pending) normalized.push_back(' ');
      separator_pending = false;
      normalized.push_back(byte);
      continue;
    }
    // An invalid byte maps to itself, which is not a scalar and never kept.
    for (const char32_t lowered : foundation::lowercase_scalar(unit.scalar)) {
      if (!kept_scalar(lowered)) {
        separator_pending = !normalized.empty();
        continue;
      }
      if (separator_pending) normalized.push_back(' ');
      separator_pending = false;
      foundation::append_utf8(normalized, lowered);
    }
  }
  return normalized;
}

std::vector<std::string> normalize_terms(const std::vector<std::string>& terms) {
  std::vector<std::string> kept;
  for (const std::string& term : terms) {
    std::string normalized = normalize_text(foundation::trim_white_space(term));
    if (normalized.empty() || std::ranges::find(kept, normalized) != kept.end()) continue;
    kept.push_back(std::move(normalized));
  }
  return kept;
}

bool same_section(std::string_view a, std::string_view b) {
  return normalize_text(a) == normalize_text(b);
}

std::vector<std::string> jaccard_words(std::string_view normalized) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < normalized.size() && words.size() < kJaccardWordLimit) {
    std::size_t end = normalized.find(' ', start);
    if (end == std::string_view::npos) end = normalized.size();
    if (end - start > 1) words.emplace_back(normalized.substr(start, end - start));
    start = end + 1;
  }
  std::ranges::sort(words);
  const auto repeats = std::ranges::unique(words);
  words.erase(repeats.begin(), repeats.end());
  return words;
}

double jaccard(std::string_view a, std::string_view b) {
  return jaccard_of_words(jaccard_words(normalize_text(a)), jaccard_words(normalize_text(b)));
}

}  // namespace vask::execution::documents::comparison
