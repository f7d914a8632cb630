// The value comparisons of the schema checks, shared with every front end of them: number order
// for `minimum` and its kin, the count bounds in force, and the `uniqueItems` test.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include "foundation/json.hpp"

namespace vask::remote_connectors::schema {

// The order of two JSON numbers by their exact values: 2^53 + 1 is above both 2^53 and
// 9007199254740992.0; unordered when one is NaN. Requires: both are numbers.
std::partial_ordering compare_json_numbers(const foundation::Json& a, const foundation::Json& b);

// A count bound in force (`minItems`, `maxLength`, ...): a non-negative integer. Nothing for an
// absent bound or one of any other form, which is ignored.
std::optional<std::uint64_t> count_bound(const foundation::Json* bound);

// Whether two elements of `array` are equal by foundation::json_equal. Each element is written
// once as a key whose bytes are equal exactly when the values are, and the keys are sorted, so a
// large array costs n log n comparisons, not one per pair. Throws std::bad_alloc when memory runs
// out.
bool has_duplicate_items(const foundation::Json::array_t& array);

}  // namespace vask::remote_connectors::schema
