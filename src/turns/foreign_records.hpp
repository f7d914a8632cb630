// Records of other subsystems that turn records carry whole (routing decisions, plans and
// receipts, trusted fact sets, native receipts, public sources, explicit tag bindings) are held as
// JSON values. Their owners' readers fix their members; here a carried value must at least have
// the shape of a record.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"
#include "foundation/json.hpp"

namespace vask::turns {

// Success when `value` is a JSON object or array (a record's two forms); otherwise the record
// reader's "invalid type: ..., expected struct <record_name>" error.
foundation::Status require_record_shape(const foundation::Json& value,
                                        std::string_view record_name);

// As above for a value that may be absent.
foundation::Status require_record_shape(const std::optional<foundation::Json>& value,
                                        std::string_view record_name);

// As above for every element of a list.
foundation::Status require_record_shapes(const std::vector<foundation::Json>& values,
                                         std::string_view record_name);

}  // namespace vask::turns
