#include "turns/internal/foreign_records.hpp"

#include "foundation/record_errors.hpp"

namespace vask::turns {

foundation::Status require_record_shapes(const std::vector<foundation::Json>& values,
                                         std::string_view record_name) {
  for (const foundation::Json& value : values) {
    if (!value.is_object() && !value.is_array()) {
      return foundation::record_errors::not_a_record(value, record_name);
    }
  }
  return {};
}

}  // namespace vask::turns
