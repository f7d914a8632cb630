// Unicode scalars of UTF-8 text and the per-scalar data that text matching needs, answered from
// ICU: canonical combining classes, NFC of a run of scalars, the full lowercase mapping of one
// scalar and the alphabetic and numeric classes. Invalid UTF-8 follows the rule of
// unicode_text.hpp: each byte that is not part of a valid sequence is a unit of its own; such a
// unit carries a value above U+10FFFF that equals no scalar, and every helper here passes it
// through unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vask::foundation {

// One unit of UTF-8 text: the bytes [start, end) and the scalar they encode.
struct Utf8Unit {
  std::size_t start = 0;
  std::size_t end = 0;
  char32_t scalar = 0;  // above U+10FFFF for an invalid byte
};

// The units of `utf8` in text order.
std::vector<Utf8Unit> utf8_units(std::string_view utf8);

// The canonical combining class of `scalar`; 0 (a starter) for a value that is
// not a scalar.
std::uint8_t canonical_combining_class(char32_t scalar);

// `scalars` in Normalization Form C. Values that are not scalars are kept where
// they are and never compose. Throws std::bad_alloc when memory runs out.
std::u32string nfc_scalars(std::u32string_view scalars);

// The full unconditional lowercase mapping of `scalar` alone, without language
// or context rules: U+0130 gives two scalars, U+03A3 always U+03C3, "ß" itself.
// A value that is not a scalar maps to itself.
std::u32string lowercase_scalar(char32_t scalar);

// Whether `scalar` is Alphabetic or Numeric (general category Nd, Nl or No) in Unicode; false for
// a value that is not a scalar.
bool is_alphabetic_or_numeric(char32_t scalar);

// Appends the UTF-8 bytes of `scalar`. Requires: `scalar` is a scalar value.
void append_utf8(std::string& out, char32_t scalar);

}  // namespace vask::foundation
