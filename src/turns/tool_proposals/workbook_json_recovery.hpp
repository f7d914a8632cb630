// Recovering one JSON object or array from a content-model answer that did not parse as a tool
// proposal: workbook members written loose (no braces, stray text between them), trailing commas,
// raw line breaks, fenced blocks, JSON inside prose. Bounded in input size and work.
#pragma once

#include <optional>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::tool_proposals {

inline constexpr std::size_t kMaxRecoveredAnswerBytes = 131072;

// The object or array the answer holds, or nothing; never a bare scalar and never fails.
//  1. Answers longer than 131,072 bytes give nothing.
//  2. Unless the answer names "capabilityId" or "proposals" (quoted), the workbook keys
//     (sheetName, headers, rows, formulas, note, outputFilename, additionalSheets,
//     openAfterCreate) are each read after their first quoted occurrence and its next colon; the
//     object of those found is the result when `rows` and `headers` or `formulas` are arrays.
//  3. Else the strict extraction of tool proposals: its structure, when one is found.
//  4. Else the first of at most 16 candidate slices (the whole answer, fence bodies, each "{" or
//     "[" through the last matching closer) that the bounded repair turns into an object or array.
// Objects keep their first member order; a repeated member takes its last value.
std::optional<foundation::Json> bounded_xlsx_json_value(std::string_view answer);

}  // namespace vask::turns::tool_proposals
