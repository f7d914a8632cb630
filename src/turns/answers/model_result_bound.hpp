// The byte bound of one item that the content model reads: a tool result, a receipt's native
// result or a retrieved page. Larger items are not cut silently: the model gets their head, their
// size and digest, and an instruction not to invent the rest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::answers {

// Bytes of compact JSON one projected item may take in a model contract. Items travel as JSON, so
// the bound is on their escaped form: a head full of quotes keeps half as many bytes.
inline constexpr std::size_t kEvidenceByteBudget = 24576;

inline constexpr std::string_view kResultHeadInstruction =
    "Only the head of this verified result fits the model context. Do not infer or invent its "
    "omitted part.";

// `value` unchanged when its compact JSON text fits kEvidenceByteBudget; otherwise the object
// {truncatedForModel: true, resultBytes, resultSha256, resultHead, instructions}, whose own compact
// JSON fits kEvidenceByteBudget: resultHead is the longest head of that text, cut back to a
// character boundary, that lets it fit; resultBytes/resultSha256 describe the whole text.
foundation::Json bounded_model_result(const foundation::Json& value);

// `text` unchanged when its escapes as a JSON string take at most kEvidenceByteBudget bytes;
// otherwise the longest head, cut back to a character boundary, whose escapes fit, a line break
// and "[N bytes omitted]".
std::string bounded_page_text(std::string_view text);

}  // namespace vask::turns::answers
