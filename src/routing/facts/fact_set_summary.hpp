// The sanitised summary of one stored fact set for the diagnostic database dump: the set is read
// back, re-validated and its digest re-derived and compared with the stored one, then reduced to
// its digest and counts. No text of any fact enters the summary.
#pragma once

#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "launch/database_dump.hpp"

namespace vask::routing::facts {

inline constexpr std::string_view kDataInvalidTrustedFacts = "data_invalid_trusted_facts";

// Summarises one stored row: the set's JSON text and the digest stored beside it. Fails with
// "data_corrupt" (entity kind "trusted_fact_set", field "fact_set") when the text is not JSON or
// not a fact set, with "data_invalid_trusted_facts" and the fact error's message when the set
// does not validate, and with "data_invalid_trusted_facts" when the digests differ.
std::expected<launch::SanitizedFactSetSummary, data::NativeDataError> summarize_stored_fact_set(
    std::string_view fact_set_json, std::string_view stored_digest);

}  // namespace vask::routing::facts
