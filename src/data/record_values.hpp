// The value and text forms of the records that journaled writes return and data commands answer
// with. The value form of a record is foundation::write_json_value: its keys in declared order,
// absent optionals as null, enumerations as their text. Nothing here can fail.
#pragma once

#include <string>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::data {

// The compact JSON text of a record, a list of records or a plain identifier: the body a data
// command answers with. Equals write_compact_json of the value form byte for byte.
template <class T>
std::string to_json_text(const T& value) {
  return foundation::write_compact_json(foundation::write_json_value(value));
}

// digest_json of the value form: SHA-256 of its canonical text (keys sorted at every depth), as
// 64 lower-case hexadecimal digits. This is the digest the mutation journal records for a result.
template <class T>
std::string value_digest(const T& value) {
  return foundation::digest_json(foundation::write_json_value(value));
}

}  // namespace vask::data
