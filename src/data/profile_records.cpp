#include "data/profile_records.hpp"

#include "data/enumerations.hpp"

namespace vask::data {

std::expected<Appearance, NativeDataError> parse_appearance(std::string_view stored) {
  return parse_stored_enumeration<Appearance>(stored, "profile_settings", "appearance");
}

}  // namespace vask::data
