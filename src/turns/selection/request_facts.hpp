// Small services around the selection call: decimal numbers the user states in the request as
// verified trusted facts, the trustedFacts member of a selection contract, and a content-free
// summary of a selection answer's shape for failure events.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "routing/facts/trusted_fact.hpp"

namespace vask::turns::selection {

inline constexpr std::size_t kDecimalUserFactLimit = 12;
inline constexpr std::size_t kDecimalFactKeyMaxChars = 120;

// Each number of the request with a "." or "," (not plain integers) becomes a decimal fact named
// after the words before it in its clause ("Revenue was 1,234.50" gives key revenue_was, value
// 1234.50, subject user:revenue_was). At most 12, in text order; a proposal the trusted-fact
// constructor refuses is left out. Cannot fail.
std::vector<routing::facts::TrustedFact> verified_decimal_user_facts(std::string_view turn_id,
                                                                     std::string_view request);

// Sets the contract's trustedFacts member to copies of `facts`, in order (in place when present,
// else last). Errors: "the selector contract is not an object", nothing changed.
std::expected<void, std::string> set_capability_selection_facts(
    foundation::Json& contract, const std::vector<foundation::Json>& facts);

// {validJson, rootFieldCount, fields}: whether a JSON value could be read from `answer` (whole,
// or from its first "{" to its last "}"), the member count of a top-level object (else null),
// and the JSON type name ("absent" when missing) at fifteen fixed pointers. No text, number or
// string of the answer is copied. Cannot fail.
foundation::Json selector_output_shape(std::string_view answer);

}  // namespace vask::turns::selection
