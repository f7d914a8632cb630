// The answer envelope of a cloud content model ({finalResponse, followUpSuggestions}): its JSON
// Schema, the suggestions member added to other output schemas, and the lenient readers of the
// model's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/json.hpp"

namespace vask::turns::answers {

// The schema of the envelope: finalResponse 1 to 65,536 characters, followUpSuggestions 2 to 3
// distinct texts of 1 to 160 characters.
foundation::Json cloud_answer_schema();

// `schema` with the suggestions member added by annotate, to the schema itself and to each
// element of its `oneOf` array.
foundation::Json cloud_answer_suggestions_schema(foundation::Json schema, bool required);

// Adds the envelope's followUpSuggestions property to `schema` when its finalResponse is a string
// property; with `required`, also lists it in an existing `required` array (once).
void annotate(foundation::Json& schema, bool required);

// The suggestions of an envelope in `text`: at most three distinct trimmed one-line texts of at
// most 160 characters, in order. Unreadable text gives none.
std::vector<std::string> parse_follow_up_suggestions(std::string_view text);

// The answer text of `text` without its suggestions member (the envelope rewritten compact only
// when it had one), and the suggestions.
std::pair<std::string, std::vector<std::string>> separate_answer_suggestions(
    std::string_view text);

// One JSON value read from model text: the whole trimmed text, else the slice from its first "{"
// to its last "}". Nothing when neither reads.
std::optional<foundation::Json> parsed_model_json_value(std::string_view text);

}  // namespace vask::turns::answers
