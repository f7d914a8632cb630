// The JSON Schema through which a model copies the one explicit response-length instruction of a
// request (a sentence count, a bullet count or a word ceiling), or null when there is none.
#pragma once

#include "foundation/json.hpp"

namespace vask::turns::answers {

// A new value on every call: description, then oneOf [null, sentence_count, bullet_count,
// word_ceiling], each count an integer from 1 to 64 (words: 1 to 4,096).
foundation::Json model_response_shape_schema();

}  // namespace vask::turns::answers
