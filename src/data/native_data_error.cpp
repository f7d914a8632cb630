#include "data/native_data_error.hpp"

#include <fmt/format.h>

namespace vask::data {

NativeDataError NativeDataError::make(std::string_view code, std::string_view diagnostic) {
  return {std::string(code), std::nullopt, std::nullopt, std::string(diagnostic)};
}

NativeDataError NativeDataError::field(std::string_view code, std::string_view entity_kind,
                                       std::string_view field, std::string_view diagnostic) {
  return {std::string(code), std::string(entity_kind), std::string(field), std::string(diagnostic)};
}

NativeDataError NativeDataError::corrupt(std::string_view entity_kind, std::string_view field) {
  return NativeDataError::field(
      kDataCorrupt, entity_kind, field,
      fmt::format("persisted {}.{} has an unsupported value", entity_kind, field));
}

NativeDataError NativeDataError::storage(std::string_view message) {
  return make(kDataStorageFailed, message);
}

NativeDataError NativeDataError::not_found(std::string_view entity_kind) {
  return {std::string(kDataNotFound), std::string(entity_kind), std::nullopt,
          fmt::format("{} record was not found", entity_kind)};
}

std::string NativeDataError::text() const { return fmt::format("{}: {}", code, diagnostic); }

}  // namespace vask::data
