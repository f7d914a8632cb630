#include "execution/documents/comparison/clause_diff.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "foundation/unicode_text.hpp"

namespace vask::execution::documents::comparison {

namespace {

constexpr std::size_t kRedlineWordLimit = 320;

std::vector<std::string_view> redline_words(std::string_view text) {
  std::vector<std::string_view> words = foundation::split_at_white_space(text);
  if (words.size() > kRedlineWordLimit) words.resize(kRedlineWordLimit);
  return words;
}

}  // namespace

void push_fragment(std::vector<DiffFragment>& fragments, DiffFragmentKind kind,
                   std::string_view word) {
  if (!fragments.empty() && fragments.back().kind == kind) {
    fragments.back().text.push_back(' ');
    fragments.back().text.append(word);
    return;
  }
  fragments.push_back({kind, std::string(word)});
}

std::pair<std::vector<DiffFragment>, std::vector<DiffFragment>> diff_fragments(
    std::string_view left, std::string_view right) {
  const std::vector<std::string_view> a = redline_words(left);
  const std::vector<std::string_view> b = redline_words(right);
  const std::size_t rows = a.size() + 1;
  const std::size_t columns = b.size() + 1;
  // common[i * columns + j]: length of the longest common subsequence of a[i..] and b[j..];
  // at most 320, so 16 bits hold it.
  std::vector<std::uint16_t> common(rows * columns, 0);
  const auto at = [&](std::size_t i, std::size_t j) -> std::uint16_t& {
    return common[i * columns + j];
  };
  for (std::size_t i = a.size(); i-- > 0;) {
    for (std::size_t j = b.size(); j-- > 0;) {
      at(i, j) = a[i] == b[j] ? static_cast<std::uint16_t>(at(i + 1, j + 1) + 1)
                              : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  std::vector<DiffFragment> left_fragments;
  std::vector<DiffFragment> right_fragments;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() || j < b.size()) {
    if (i < a.size() && j < b.size() && a[i] == b[j]) {
      push_fragment(left_fragments, DiffFragmentKind::unchanged, a[i++]);
      push_fragment(right_fragments, DiffFragmentKind::unchanged, b[j++]);
    } else if (i < a.size() && (j == b.size() || at(i, j + 1) < at(i + 1, j))) {
      push_fragment(left_fragments, DiffFragmentKind::removed, a[i++]);
    } else {
      push_fragment(right_fragments, DiffFragmentKind::added, b[j++]);
    }
  }
  return {std::move(left_fragments), std::move(right_fragments)};
}

}  // namespace vask::execution::documents::comparison
