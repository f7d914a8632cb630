// Unicode text helpers over UTF-8 byte strings, answered from ICU's character properties and case
// mappings (no tables of our own).
//
// Invalid UTF-8. Input is decoded strictly: overlong forms, encoded surrogates (U+D800..U+DFFF),
// values above U+10FFFF, stray continuation bytes, bytes C0, C1, F5..FF and truncated sequences
// are all invalid. Every helper accepts invalid input and never fails on it; what it does is
// fixed by one rule: a valid sequence is one unit, and each byte that is not part of a valid
// sequence is a unit of its own (a truncated "E2 82" is two units, not one). From this:
//   - trim_white_space stops at an invalid byte: it is never trimmed, nor anything beyond it.
//   - count_scalar_values counts each invalid byte as one.
//   - cut_to_byte_limit may cut between any two invalid bytes but never inside a valid sequence.
//   - to_upper_full and to_lower_full copy invalid bytes through unchanged.
//   - is_valid_utf8 is the test for all of the above.
// Valid text is unaffected by the rule. The empty string is valid and every helper accepts it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vask::foundation {

// The part of `utf8` left after removing Unicode White_Space characters from both ends: ASCII
// 9..13 and 32, U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F and
// U+3000. Not U+200B (zero width space) nor U+FEFF (byte order mark), which are not White_Space.
// The result is a view into `utf8`.
std::string_view trim_white_space(std::string_view utf8);

// The pieces of `utf8` between runs of Unicode White_Space; empty pieces are left out. The pieces
// are views into `utf8`.
std::vector<std::string_view> split_at_white_space(std::string_view utf8);

// The unit (a valid character, or one invalid byte) that starts at byte `offset`, and the one
// that ends right before it; empty at the end and at the start of `utf8`. Views into `utf8`.
// Requires: offset <= utf8.size().
std::string_view unit_at(std::string_view utf8, std::size_t offset);
std::string_view unit_before(std::string_view utf8, std::size_t offset);

// The number of Unicode scalar values in `utf8`; each invalid byte counts as one.
std::size_t count_scalar_values(std::string_view utf8);

// The longest prefix of `utf8` that is at most `max_bytes` long and does not end inside a valid
// multi-byte sequence. Returns `utf8` itself when it fits. The result is a view into `utf8`.
std::string_view cut_to_byte_limit(std::string_view utf8, std::size_t max_bytes);

// `utf8` upper-cased with Unicode's full case mappings in the root locale, the same on every
// machine whatever its locale: "ß" -> "SS", "ﬁ" -> "FI", "ŉ" -> "ʼN", "i" -> "I" (never "İ").
// The result may be longer than the input. Throws std::bad_alloc when memory runs out.
std::string to_upper_full(std::string_view utf8);

// `utf8` lower-cased with Unicode's full case mappings in the root locale (with the final-sigma
// context rule), the same on every machine whatever its locale: "İ" -> "i̇", "ΌΣΟΣ" -> "όσος",
// "I" -> "i" (never "ı"). Invalid bytes are copied through unchanged. Throws std::bad_alloc
// when memory runs out.
std::string to_lower_full(std::string_view utf8);

// Whether `utf8` holds a control character anywhere: U+0000..U+001F or U+007F..U+009F.
bool has_control_character(std::string_view utf8);

// Whether `utf8` is well-formed UTF-8: only shortest forms, no surrogates, nothing above
// U+10FFFF. NUL bytes and noncharacters (U+FFFE, U+FFFF, U+FDD0..) are valid scalar values.
bool is_valid_utf8(std::string_view utf8);

// `utf8` with each maximal ill-formed subsequence replaced by U+FFFD, as Unicode recommends;
// valid text comes back unchanged.
std::string to_utf8_lossy(std::string_view utf8);

namespace detail {
// to_upper_full, mapping the text in pieces of at most `chunk_bytes` (at least 4) cut on unit
// boundaries; to_upper_full uses pieces of 256 MiB to stay within ICU's int32_t lengths. Exposed
// for the tests.
std::string to_upper_full(std::string_view utf8, std::size_t chunk_bytes);
}  // namespace detail

}  // namespace vask::foundation
