// The word-level redline of two versions of a clause: a longest common subsequence over the
// first 320 words of each side, words compared byte for byte as written. Pure functions.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "execution/documents/comparison/comparison_records.hpp"

namespace vask::execution::documents::comparison {

// Appends `word` to the last fragment when it has `kind` (after one space), else starts a new
// fragment.
void push_fragment(std::vector<DiffFragment>& fragments, DiffFragmentKind kind,
                   std::string_view word);

// The left list (unchanged and removed runs) and the right list (unchanged and added runs).
// Where dropping a left word and taking a right word keep the common part equally long, the
// added word comes first.
std::pair<std::vector<DiffFragment>, std::vector<DiffFragment>> diff_fragments(
    std::string_view left, std::string_view right);

}  // namespace vask::execution::documents::comparison
