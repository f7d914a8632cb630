// The token ids of a classifier request. A request is ChatML around the user's text: the stable
// prefix (system turn, opening of the user turn), the text, then the close of the user turn and
// the assistant prefill (micro_router_request). Only the two fixed parts are read with
// special-token parsing; the user's text is plain text, so markers typed into it stay text and
// can never close the user turn or open another.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"

struct llama_vocab;

namespace vask::routing {

// The tokens of `prompt`, which must begin with `head` (the classifier's stable prefix) and end
// with the fixed close of the request. With `head_decoded` the head's tokens are left out (they
// are in the context already); otherwise they come first, after a begin-of-sequence token when
// the vocabulary adds one. Errors: router_request_invalid when the prompt is not of that form,
// router_tokenization_failed.
foundation::Result<std::vector<std::int32_t>> request_tokens(const llama_vocab* vocab,
                                                             std::string_view prompt,
                                                             std::string_view head,
                                                             bool head_decoded);

}  // namespace vask::routing
