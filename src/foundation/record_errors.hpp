// The wording of the errors that record reading reports. Every error carries the code
// kJsonRecordInvalid; messages name what is wrong, for example "missing field `localeId`",
// "invalid value: integer `70000`, expected u16" or "unknown variant `x`, expected `a` or `b`".
// Text taken from the input (an unknown key or variant, a string value) is quoted escaped as in a
// JSON string, U+007F..U+009F included, and cut to its first 48 bytes, never inside a UTF-8
// sequence; a cut one is followed by "... (<length> bytes)". Messages reach the text log.
#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string_view>

#include "foundation/error.hpp"
#include "foundation/json.hpp"

namespace vask::foundation {

inline constexpr std::string_view kJsonRecordInvalid = "json_record_invalid";

namespace record_errors {

// "missing field `key`".
std::unexpected<Error> missing_field(std::string_view key);

// "duplicate field `key`".
std::unexpected<Error> duplicate_field(std::string_view key);

// "unknown field `key`, expected ..." listing `keys` in order.
std::unexpected<Error> unknown_field(std::string_view key, std::span<const std::string_view> keys);

// "unknown variant `text`, expected ..." listing `texts` in order.
std::unexpected<Error> unknown_variant(std::string_view text,
                                       std::span<const std::string_view> texts);

// "invalid type: <found>, expected <expected>", where <found> describes `found` ("null",
// "boolean `true`", "integer `5`", "floating point `1.5`", "string \"abc\"", "sequence", "map").
std::unexpected<Error> invalid_type(const Json& found, std::string_view expected);

// "invalid value: <found>, expected <expected>", for a value of the right type that is refused.
std::unexpected<Error> invalid_value(const Json& found, std::string_view expected);

// "invalid type: <found>, expected struct <record_name>".
std::unexpected<Error> not_a_record(const Json& found, std::string_view record_name);

// "invalid length <length>, expected struct <record_name> with <field_count> elements".
std::unexpected<Error> array_too_short(std::size_t length, std::string_view record_name,
                                       std::size_t field_count);

// "invalid length <length>, expected fewer elements in array".
std::unexpected<Error> array_too_long(std::size_t length);

}  // namespace record_errors
}  // namespace vask::foundation
