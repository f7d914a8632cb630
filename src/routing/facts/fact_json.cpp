#include "routing/facts/fact_json.hpp"

#include <utility>

#include "foundation/json_writer.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::routing::facts {
namespace {

FactResult<std::string> checked(std::string text) {
  if (!foundation::is_valid_utf8(text)) {
    return serialization_error("a string is not valid UTF-8");
  }
  return text;
}

}  // namespace

FactResult<std::string> compact_json_text(const foundation::Json& value) {
  return checked(foundation::write_compact_json(value));
}

FactResult<std::string> canonical_json_text(const foundation::Json& value) {
  return checked(foundation::canonical_json_string(value));
}

}  // namespace vask::routing::facts
