// The text comparisons of the clause comparison: a normalised form of text (lower case, only
// letters, digits, "$", "%" and "." kept, single spaces), term lists in that form, the
// section-equality test and the word-set similarity used to align sections. Pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vask::execution::documents::comparison {

// `text` lower-cased scalar by scalar with the full mapping; every scalar that is neither
// Alphabetic nor Numeric nor one of "$", "%", "." becomes a separator; the remaining runs are
// joined with single spaces. "Net-30 (USD $1,200.50)" gives "net 30 usd $1 200.50".
std::string normalize_text(std::string_view text);

// Each term trimmed and normalised; empty results and repeats dropped, input order kept.
std::vector<std::string> normalize_terms(const std::vector<std::string>& terms);

// Whether the two texts normalise to the same text.
bool same_section(std::string_view a, std::string_view b);

// The word set similarity used for alignment: the first 200 normalised words longer than one
// byte of each text, repeats counted once; |A ∩ B| / |A ∪ B|, 0.0 when either set is empty.
double jaccard(std::string_view a, std::string_view b);

// The sorted distinct jaccard words of an already normalised text, and the similarity of two
// sorted distinct word lists (texts, or ids standing for them). Split out so that a text's set is
// built once however often it is compared.
std::vector<std::string> jaccard_words(std::string_view normalized);

template <class Word>
double jaccard_of_words(const std::vector<Word>& a, const std::vector<Word>& b) {
  if (a.empty() || b.empty()) return 0.0;
  std::size_t common = 0;
  auto left = a.begin();
  auto right = b.begin();
  while (left != a.end() && right != b.end()) {
    if (*left < *right) {
      ++left;
    } else if (*right < *left) {
      ++right;
    } else {
      ++common;
      ++left;
      ++right;
    }
  }
  return static_cast<double>(common) / static_cast<double>(a.size() + b.size() - common);
}

}  // namespace vask::execution::documents::comparison
