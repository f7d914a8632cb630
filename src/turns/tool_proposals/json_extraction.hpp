// Finds the one JSON object or array that a model answer carries: the whole answer, else a code
// fence labelled JSON (or unlabelled), else the first balanced structure inside the prose that
// parses. Results are views into the caller's text; a bare scalar is never accepted.
//
// "White space" here is Unicode White_Space and to trim is foundation::trim_white_space. A
// structure passes the strict test when its trimmed text is exactly one JSON object or array
// under the strict reader (nesting at most 128, a repeated key keeping its last value).
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// Longer model texts are refused before any scan.
inline constexpr std::size_t kMaxToolProposalTextBytes = 1024 * 1024;

// The accepted structure: the trimmed text when it passes the strict test; else, fence by fence
// in order (a closing fence is never reused as an opening one), the fence body's candidate when it
// passes, else the first embedded structure inside that candidate; else the first embedded
// structure of the whole trimmed text. Errors: InvalidOutput when nothing is found or `text` is
// longer than kMaxToolProposalTextBytes. Time near-linear in the text's length.
ToolProposalResult<std::string_view> bounded_tool_proposal_json(std::string_view text);

// The trimmed text when it is exactly one JSON object or array; nothing otherwise.
std::optional<std::string_view> valid_json_structure(std::string_view text);

// The JSON candidate of a fence body (the text between the opening and closing backtick runs):
// after an empty info string the whole trimmed rest; JSON glued to the backticks; after a label
// "json" in any ASCII case the trimmed rest. Nothing for any other label or an empty body.
std::optional<std::string_view> supported_json_fence_body(std::string_view body);

// The first "{" or "[" (by position) from which a string-aware bracket scan closes and whose
// balanced text passes the strict test; a start whose scan meets a mismatched bracket or the end
// of the text is abandoned, and brackets inside an abandoned candidate are still tried. Nothing
// when no start yields, or for a text of 4 GiB or more. Time near-linear in the text's length.
std::optional<std::string_view> embedded_json_structure(std::string_view text);

// Whether `text` starts with "[" and ends with "]", or starts with "{" and ends with "}". Does
// not trim; false for the empty text.
bool starts_and_ends_like_json(std::string_view text);

}  // namespace vask::turns::tool_proposals
