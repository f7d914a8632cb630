#include "foundation/record_scalars.hpp"

#include "foundation/record_errors.hpp"

namespace vask::foundation::record_scalars {

Result<bool> read_bool(const Json& json) {
  if (!json.is_boolean()) return record_errors::invalid_type(json, "a boolean");
  return json.get<bool>();
}

Result<std::string> read_string(const Json& json) {
  if (!json.is_string()) return record_errors::invalid_type(json, "a string");
  return json.get_ref<const std::string&>();
}

Result<double> read_double(const Json& json) {
  if (!json.is_number()) return record_errors::invalid_type(json, "f64");
  return json.get<double>();
}

Result<std::int64_t> read_signed(const Json& json, std::int64_t min, std::int64_t max,
                                 std::string_view type_name) {
  // is_number_integer() holds for unsigned storage too, so that case goes first.
  if (json.is_number_unsigned()) {
    const auto value = json.get<std::uint64_t>();
    if (value > static_cast<std::uint64_t>(max)) {
      return record_errors::invalid_value(json, type_name);
    }
    return static_cast<std::int64_t>(value);
  }
  if (json.is_number_integer()) {
    const auto value = json.get<std::int64_t>();
    if (value < min || value > max) return record_errors::invalid_value(json, type_name);
    return value;
  }
  return record_errors::invalid_type(json, type_name);
}

Result<std::uint64_t> read_unsigned(const Json& json, std::uint64_t max,
                                    std::string_view type_name) {
  if (json.is_number_unsigned()) {
    const auto value = json.get<std::uint64_t>();
    if (value > max) return record_errors::invalid_value(json, type_name);
    return value;
  }
  if (json.is_number_integer()) {
    const auto value = json.get<std::int64_t>();
    if (value < 0 || static_cast<std::uint64_t>(value) > max) {
      return record_errors::invalid_value(json, type_name);
    }
    return static_cast<std::uint64_t>(value);
  }
  return record_errors::invalid_type(json, type_name);
}

Result<std::size_t> read_variant(const Json& json, std::span<const std::string_view> texts) {
  const Json* payload = nullptr;
  std::string_view name;
  if (json.is_string()) {
    name = json.get_ref<const std::string&>();
  } else if (json.is_object()) {
    if (json.size() != 1) return record_errors::invalid_value(json, "map with a single key");
    name = json.begin().key();
    payload = &json.begin().value();
  } else {
    return record_errors::invalid_type(json, "string or map");
  }
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] != name) continue;
    if (payload != nullptr && !payload->is_null()) {
      return record_errors::invalid_type(*payload, "unit");
    }
    return i;
  }
  return record_errors::unknown_variant(name, texts);
}

}  // namespace vask::foundation::record_scalars
