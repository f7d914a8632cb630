// Public sources are carried whole by turn records as JSON values until their owner's record
// exists; here a carried value must at least have the shape of a record.
#pragma once

#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"

namespace vask::turns {

// Success when every value is a JSON object or array (a record's two forms); otherwise the
// record reader's "invalid type: ..., expected struct <record_name>" error for the first that
// is not.
foundation::Status require_record_shapes(const std::vector<foundation::Json>& values,
                                         std::string_view record_name);

}  // namespace vask::turns
