// The byte bound of one item that the content model reads: a tool result, a receipt's native
// result or a retrieved page. Larger items are not cut silently: the model gets their head, their
// size and digest, and an instruction not to invent the rest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::answers {

// Bytes of compact JSON one projected item may take in a model contract.
inline constexpr std::size_t kEvidenceByteBudget = 24576;

inline constexpr std::string_view kResultHeadInstruction =
    "Only the head of this verified result fits the model context. Do not infer or invent its "
    "omitted part.";

// `value` unchanged when its compact JSON text fits kEvidenceByteBudget; otherwise the object
// {truncatedForModel: true, resultBytes, resultSha256, resultHead, instructions}, where
// resultHead is the first kEvidenceByteBudget bytes of that text cut back to a character boundary
// and resultBytes/resultSha256 describe the whole text.
foundation::Json bounded_model_result(const foundation::Json& value);

// `text` unchanged when it fits kEvidenceByteBudget bytes; otherwise its head cut back to a
// character boundary, a line break and "[N bytes omitted]".
std::string bounded_page_text(std::string_view text);

}  // namespace vask::turns::answers
