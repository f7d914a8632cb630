// Whether a model's tool call names one argument twice. The candidate reader lets a repeated
// member of the envelope take its last value, but arguments written twice have no single reading,
// so the turn refuses them instead of guessing which value the model meant.
#pragma once

#include <string_view>

namespace vask::turns::tool_proposals {

// The member names under which a candidate may carry a proposal's arguments.
inline constexpr std::string_view kArgumentMemberNames[] = {"arguments", "parameters", "input",
                                                            "payload", "toolArguments"};

// Whether some object that is, or lies anywhere inside, the value of a member named in
// kArgumentMemberNames has two members with the same name (compared after unescaping).
// Requires: `json_text` is one well-formed JSON value (it has passed foundation::read_json).
// Throws std::bad_alloc when memory runs out.
bool has_duplicate_argument_member(std::string_view json_text);

}  // namespace vask::turns::tool_proposals
