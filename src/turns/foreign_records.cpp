#include "turns/foreign_records.hpp"

#include "foundation/record_errors.hpp"

namespace vask::turns {

foundation::Status require_record_shape(const foundation::Json& value,
                                        std::string_view record_name) {
  if (value.is_object() || value.is_array()) return {};
  return foundation::record_errors::not_a_record(value, record_name);
}

foundation::Status require_record_shape(const std::optional<foundation::Json>& value,
                                        std::string_view record_name) {
  if (!value) return {};
  return require_record_shape(*value, record_name);
}

foundation::Status require_record_shapes(const std::vector<foundation::Json>& values,
                                         std::string_view record_name) {
  for (const foundation::Json& value : values) {
    foundation::Status shaped = require_record_shape(value, record_name);
    if (!shaped) return shaped;
  }
  return {};
}

}  // namespace vask::turns
