// Reading of the scalar JSON values a record field may hold: booleans, text, integers within a
// range, floating point numbers and enumeration texts. Errors are those of record_errors.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/json.hpp"

namespace vask::foundation::record_scalars {

// Accepts exactly a JSON boolean.
Result<bool> read_bool(const Json& json);

// Accepts exactly a JSON string.
Result<std::string> read_string(const Json& json);

// Accepts any JSON number, integers included.
Result<double> read_double(const Json& json);

// Accepts an integer from `min` to `max`. A number with a fraction or an exponent is refused even
// when its value is whole. `type_name` ("i64") names the expected type in errors.
Result<std::int64_t> read_signed(const Json& json, std::int64_t min, std::int64_t max,
                                 std::string_view type_name);

// Accepts an integer from 0 to `max`; otherwise as read_signed.
Result<std::uint64_t> read_unsigned(const Json& json, std::uint64_t max,
                                    std::string_view type_name);

// Reads an enumeration value given as a string, or as an object with one member whose value is
// null, and returns the index in `texts` of the first text equal to it byte for byte.
Result<std::size_t> read_variant(const Json& json, std::span<const std::string_view> texts);

}  // namespace vask::foundation::record_scalars
