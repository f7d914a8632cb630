// Near-JSON repair for the workbook recovery: raw tabs and line breaks inside strings, stray
// quotation marks inside strings, trailing commas and missing commas between values, within a
// fixed budget of 64 repairs. It never quotes keys, closes brackets or checks nesting; callers
// parse its output again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vask::turns::tool_proposals {

inline constexpr std::size_t kMaxRepairInputBytes = 131072;
inline constexpr std::size_t kMaxJsonRepairs = 64;

enum class RelaxedJsonTokenKind {
  opening_brace,
  closing_brace,
  opening_bracket,
  closing_bracket,
  colon,
  comma,
  value,
};

struct RelaxedJsonToken {
  std::string text;
  RelaxedJsonTokenKind kind = RelaxedJsonTokenKind::value;
};

struct RelaxedJsonString {
  std::string text;       // the rewritten string, quotation marks included
  std::size_t end = 0;    // the byte after the closing quotation mark in the input
  std::size_t repairs = 0;
};

// Reads the string whose opening quotation mark is at `opening` in `text`. Tab, line feed and
// carriage return are escaped; a quotation mark not followed (past white space) by a quotation
// mark, comma, colon, closing bracket, closing brace or the end is escaped as text. Nothing when
// the string does not close, holds another control character (C0 or C1, or U+007F), ends in a
// reverse solidus, or needs more than 64 repairs. Requires: text[opening] is '"'.
std::optional<RelaxedJsonString> tokenize_relaxed_json_string(std::string_view text,
                                                              std::size_t opening);

// `text` rebuilt as JSON, or nothing when it is empty or longer than kMaxRepairInputBytes, holds
// a token that is not JSON (single quotes, bare words, comments, bad scalars), needs more than 64
// repairs in all, or needed none.
std::optional<std::string> repair_bounded_json(std::string_view text);

}  // namespace vask::turns::tool_proposals
