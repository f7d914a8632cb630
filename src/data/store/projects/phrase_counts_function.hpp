// An FTS5 function for the chunk term index: vask_phrase_count(<table>, i) gives how often
// phrase i (0-based, in query order) of the MATCH occurs in the current row, as an integer. The
// search reads its term frequencies through it in the same pass of the index that finds the
// chunks, as bm25() does, instead of reading each chunk's term list; an integer result needs no
// allocation per row.
//
// Thread safety: works on the caller's connection.
#pragma once

#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/sql/connection.hpp"

namespace vask::data::store {

inline constexpr std::string_view kPhraseCountsFunction = "vask_phrase_count";

// Registers kPhraseCountsFunction on `connection` unless it already is.
// Errors: "data_storage_failed" when the connection offers no FTS5 interface.
std::expected<void, NativeDataError> register_phrase_counts(Connection& connection);

}  // namespace vask::data::store
