// The `uniqueItems` test: whether an array holds two elements that json_equal finds equal. Each
// element is written once as a key whose bytes are equal exactly when the values are, and the keys
// are sorted, so a large array costs n log n comparisons, not one per pair.
#pragma once

#include "foundation/json.hpp"

namespace vask::remote_connectors::schema {

// Whether two elements of `array` are equal by foundation::json_equal. Throws std::bad_alloc when
// memory runs out.
bool has_duplicate_items(const foundation::Json::array_t& array);

}  // namespace vask::remote_connectors::schema
