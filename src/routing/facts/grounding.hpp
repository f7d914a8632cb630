// Whether a fact proposed from a passage of the user's prompt is grounded in that passage: its
// subject and field identifiers name words of the passage, and its value occurs in it. Numbers
// match with thousands separators and white space ignored; words match case-insensitively under
// full Unicode case mapping.
#pragma once

#include <string_view>

#include "routing/facts/fact_value.hpp"
#include "routing/facts/trusted_fact_error.hpp"

namespace vask::routing::facts {

// validate_value's error unchanged, else InvalidProvenance unless the subject (any "turn:..."
// subject excepted), the field ("user_prompt" and "user_prompt_digest" excepted) and the value are
// grounded in `source_text`. Values of the four payload kinds are never grounded.
FactStatus validate_value_against_source(std::string_view subject_id, std::string_view field_id,
                                         const TrustedFactValue& value,
                                         std::string_view source_text);

// Whether every token of at least 2 bytes of the identity's last segment (after its last ":",
// "/" or "."; tokens split at "_" and "-") occurs in the lower-cased source, itself lower-cased.
// "user:monthly_rent" is grounded in "My monthly rent is 1,200".
bool identity_is_grounded(std::string_view identity, std::string_view source_text);

// Whether `number` occurs in the source once every "," and White_Space character is removed from
// it: "1200" is grounded in "1,200" and in "1 200".
bool numeric_value_is_grounded(std::string_view number, std::string_view source_text);

// Whether `code` occurs in the upper-cased source, or is EUR, GBP or JPY and the source holds
// "€", "£" or "¥" respectively.
bool currency_code_is_grounded(std::string_view code, std::string_view source_text);

}  // namespace vask::routing::facts
