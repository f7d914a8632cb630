#include "foundation/record_errors.hpp"

#include <string>

#include <fmt/format.h>

#include "foundation/quoted_excerpt.hpp"

namespace vask::foundation::record_errors {
namespace {

std::unexpected<Error> record_error(std::string message) {
  return fail(std::string(kJsonRecordInvalid), std::move(message));
}

// `a`; `a` or `b`; one of `a`, `b`, `c`.
std::string name_list(std::span<const std::string_view> names) {
  if (names.size() == 1) return fmt::format("`{}`", names[0]);
  if (names.size() == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
  std::string list = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += ", ";
    list += fmt::format("`{}`", names[i]);
  }
  return list;
}

// Shortest round-trip digits; a whole number keeps ".0" so it reads as floating point.
std::string floating_text(double value) {
  std::string text = fmt::format("{}", value);
  if (text.find_first_not_of("-0123456789") == std::string::npos) text += ".0";
  return text;
}

std::string describe(const Json& found) {
  switch (found.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return "null";
    case Json::value_t::boolean:
      return fmt::format("boolean `{}`", found.get<bool>());
    case Json::value_t::number_integer:
      return fmt::format("integer `{}`", found.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return fmt::format("integer `{}`", found.get<std::uint64_t>());
    case Json::value_t::number_float:
      return fmt::format("floating point `{}`", floating_text(found.get<double>()));
    case Json::value_t::string:
      return "string " + quoted_excerpt(found.get_ref<const std::string&>(), "\"");
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    case Json::value_t::binary:
      return "byte array";
  }
  return "null";
}

}  // namespace

std::unexpected<Error> missing_field(std::string_view key) {
  return record_error(fmt::format("missing field `{}`", key));
}

std::unexpected<Error> duplicate_field(std::string_view key) {
  return record_error(fmt::format("duplicate field `{}`", key));
}

std::unexpected<Error> unknown_field(std::string_view key, std::span<const std::string_view> keys) {
  if (keys.empty()) {
    return record_error(
        fmt::format("unknown field {}, there are no fields", quoted_excerpt(key, "`")));
  }
  return record_error(
      fmt::format("unknown field {}, expected {}", quoted_excerpt(key, "`"), name_list(keys)));
}

std::unexpected<Error> unknown_variant(std::string_view text,
                                       std::span<const std::string_view> texts) {
  return record_error(
      fmt::format("unknown variant {}, expected {}", quoted_excerpt(text, "`"), name_list(texts)));
}

std::unexpected<Error> invalid_type(const Json& found, std::string_view expected) {
  return record_error(fmt::format("invalid type: {}, expected {}", describe(found), expected));
}

std::unexpected<Error> invalid_value(const Json& found, std::string_view expected) {
  return record_error(fmt::format("invalid value: {}, expected {}", describe(found), expected));
}

std::unexpected<Error> not_a_record(const Json& found, std::string_view record_name) {
  return invalid_type(found, fmt::format("struct {}", record_name));
}

std::unexpected<Error> array_too_short(std::size_t length, std::string_view record_name,
                                       std::size_t field_count) {
  return record_error(fmt::format("invalid length {}, expected struct {} with {} element{}", length,
                                  record_name, field_count, field_count == 1 ? "" : "s"));
}

std::unexpected<Error> array_too_long(std::size_t length) {
  return record_error(fmt::format("invalid length {}, expected fewer elements in array", length));
}

}  // namespace vask::foundation::record_errors
