// The raw result cards of one browser-driven search turned into clean, unique cards.
#pragma once

#include <cstddef>
#include <vector>

#include "execution/web/retrieval/source_evidence.hpp"

namespace vask::execution::web::retrieval {

// Cards kept per search.
inline constexpr std::size_t kMaxSearchResults = 10;

// The cards of `raw`, in order, that point (after unwrapping at most 3 provider redirect links)
// to an https URL outside the excluded search domain and the social and forum sites, with a
// title and snippet that survive sanitising (cut to 180 and 420 characters), a URL and a
// title-and-snippet pair not seen before; at most `limit` of them. URLs come back without their
// fragment; a timestamp is kept trimmed when it is not empty and holds no control character.
std::vector<SearchResultSnippet> normalize_results(std::vector<SearchResultSnippet> raw,
                                                   std::size_t limit);

// Appends `card` unchanged unless `list` holds kMaxSearchResults cards, a card with its URL, or
// one with both its title and its snippet.
void push_unique_result(std::vector<SearchResultSnippet>& list, SearchResultSnippet card);

}  // namespace vask::execution::web::retrieval
