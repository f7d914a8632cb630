// The JSON texts over which trusted facts compute identifiers, digests and size bounds: the
// compact form in each record's declared member order, and the canonical form with keys sorted.
// Both come from the foundation writers; text that would not read back is refused here, so that a
// fact that validates can always be stored and read again.
#pragma once

#include <string>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/facts/trusted_fact_error.hpp"

namespace vask::routing::facts {

// The compact text of `value`, members in the value's own order. Fails with Serialization when a
// string in it is not valid UTF-8.
FactResult<std::string> compact_json_text(const foundation::Json& value);

// The compact text of `value` with object members sorted by the bytes of their keys at every
// depth. Fails as compact_json_text does.
FactResult<std::string> canonical_json_text(const foundation::Json& value);

// The compact form of a record, written through its field list.
template <class T>
FactResult<std::string> compact_record_text(const T& record) {
  return compact_json_text(foundation::write_json_value(record));
}

}  // namespace vask::routing::facts
