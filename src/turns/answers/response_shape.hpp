// The requested length of an answer (a sentence count, a bullet count or a word ceiling): its
// record, the JSON Schema through which a model copies it from the request, and its reader.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "foundation/record_enum.hpp"

namespace vask::turns::answers {

enum class ResponseShapeKindV1 { sentence_count, bullet_count, word_ceiling };

constexpr auto enum_texts(ResponseShapeKindV1) {
  using enum ResponseShapeKindV1;
  return std::to_array<foundation::EnumText<ResponseShapeKindV1>>(
      {{sentence_count, "sentence_count"},
       {bullet_count, "bullet_count"},
       {word_ceiling, "word_ceiling"}});
}

struct ResponseShapeV1 {
  ResponseShapeKindV1 kind = ResponseShapeKindV1::sentence_count;
  std::uint16_t value = 0;

  friend bool operator==(const ResponseShapeV1&, const ResponseShapeV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResponseShapeV1;
    return closed_record("ResponseShapeV1", required(&T::kind, "kind"),
                         required(&T::value, "value"));
  }
};

// A new value on every call: description, then oneOf [null, sentence_count, bullet_count,
// word_ceiling], each count an integer from 1 to 64 (words: 1 to 4,096).
foundation::Json model_response_shape_schema();

// The reading of a responseShape member: absent (missing or null), a shape, or invalid.
struct ParsedResponseShape {
  bool invalid = false;
  std::optional<ResponseShapeV1> shape;
};

// `member` is the member's value, or nullptr when it is missing. A shape needs its count within
// its kind's range (sentences and bullets 1 to 64, words 1 to 4,096); anything else is invalid.
ParsedResponseShape parse_response_shape(const foundation::Json* member);

}  // namespace vask::turns::answers
