#include "foundation/unicode_text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringpiece.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace vask::foundation {
namespace {

const std::uint8_t* bytes_of(std::string_view text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

bool is_continuation_byte(std::uint8_t b) { return (b & 0xC0) == 0x80; }

// Decodes the unit at s[i] (i < n) and moves i past it. A valid sequence is one unit and yields
// its scalar value; any other byte is a unit of its own and yields a negative value.
UChar32 next_unit(const std::uint8_t* s, std::size_t& i, std::size_t n) {
  const std::size_t start = i;
  UChar32 c = 0;
  U8_NEXT(s, i, n, c);
  if (c < 0) i = start + 1;
  return c;
}

// The start of the unit that holds s[p] (p < n): p itself unless s[p] is a continuation byte of a
// valid sequence. A valid sequence starts at the nearest non-continuation byte before it, at most
// three bytes back, and forward decoding always starts a unit at a non-continuation byte, so
// decoding from there agrees with decoding the whole string from the front.
std::size_t unit_start_at(const std::uint8_t* s, std::size_t n, std::size_t p) {
  if (!is_continuation_byte(s[p])) return p;
  std::size_t q = p;
  for (int back = 0; back < U8_MAX_LENGTH - 1 && q > 0; ++back) {
    --q;
    if (!is_continuation_byte(s[q])) {
      std::size_t end = q;
      return next_unit(s, end, n) >= 0 && end > p ? q : p;
    }
  }
  return p;  // a stray continuation byte
}

// `utf8` mapped by ICU's `map` (utf8ToUpper or utf8ToLower) in the root locale, in pieces of at
// most `chunk_bytes` cut on unit boundaries.
template <class Map>
std::string map_case(std::string_view utf8, std::size_t chunk_bytes, Map map) {
  std::string out;
  out.reserve(utf8.size());
  icu::StringByteSink<std::string> sink(&out);
  while (!utf8.empty()) {
    const std::string_view piece = cut_to_byte_limit(utf8, chunk_bytes);
    UErrorCode status = U_ZERO_ERROR;
    map("", 0, icu::StringPiece(piece.data(), static_cast<int32_t>(piece.size())), sink, nullptr,
        status);
    if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
    if (U_FAILURE(status)) throw std::logic_error("ICU case mapping failed");
    utf8.remove_prefix(piece.size());
  }
  return out;
}

}  // namespace

std::string_view trim_white_space(std::string_view utf8) {
  const std::uint8_t* s = bytes_of(utf8);
  const std::size_t n = utf8.size();

  std::size_t begin = 0;
  while (begin < n) {
    std::size_t next = begin;
    const UChar32 c = next_unit(s, next, n);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    begin = next;
  }

  std::size_t end = n;
  while (end > begin) {
    const std::size_t start = unit_start_at(s, n, end - 1);
    std::size_t next = start;
    const UChar32 c = next_unit(s, next, n);
    if (c < 0 || !u_isUWhiteSpace(c)) break;
    end = start;
  }
  return utf8.substr(begin, end - begin);
}

std::vector<std::string_view> split_at_white_space(std::string_view utf8) {
  const std::uint8_t* s = bytes_of(utf8);
  const std::size_t n = utf8.size();
  std::vector<std::string_view> words;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < n) {
    const std::size_t unit = i;
    const UChar32 c = next_unit(s, i, n);
    if (c < 0 || !u_isUWhiteSpace(c)) continue;
    if (unit > start) words.push_back(utf8.substr(start, unit - start));
    start = i;
  }
  if (start < n) words.push_back(utf8.substr(start));
  return words;
}

std::string_view unit_at(std::string_view utf8, std::size_t offset) {
  if (offset >= utf8.size()) return {};
  std::size_t next = offset;
  next_unit(bytes_of(utf8), next, utf8.size());
  return utf8.substr(offset, next - offset);
}

std::string_view unit_before(std::string_view utf8, std::size_t offset) {
  if (offset == 0) return {};
  const std::size_t start = unit_start_at(bytes_of(utf8), offset, offset - 1);
  return utf8.substr(start, offset - start);
}

std::size_t count_scalar_values(std::string_view utf8) {
  const std::uint8_t* s = bytes_of(utf8);
  const std::size_t n = utf8.size();
  std::size_t count = 0;
  for (std::size_t i = 0; i < n; ++count) next_unit(s, i, n);
  return count;
}

std::string_view cut_to_byte_limit(std::string_view utf8, std::size_t max_bytes) {
  if (utf8.size() <= max_bytes) return utf8;
  return utf8.substr(0, unit_start_at(bytes_of(utf8), utf8.size(), max_bytes));
}

namespace detail {

std::string to_upper_full(std::string_view utf8, std::size_t chunk_bytes) {
  // Upper-casing in the root locale maps each scalar value on its own (the context conditions
  // of SpecialCasing apply to lower-casing or to the tr, az, lt and el locales only), so the text
  // can be mapped in pieces cut on unit boundaries; this keeps each piece within ICU's int32_t
  // lengths.
  return map_case(utf8, std::max<std::size_t>(chunk_bytes, U8_MAX_LENGTH),
                  [](auto&&... arguments) { icu::CaseMap::utf8ToUpper(arguments...); });
}

}  // namespace detail

std::string to_upper_full(std::string_view utf8) {
  return detail::to_upper_full(utf8, std::size_t{1} << 28);
}

std::string to_lower_full(std::string_view utf8) {
  // Pieces of 256 MiB as for upper-casing; a final sigma right at a cut is the only mapping a cut
  // could change.
  return map_case(utf8, std::size_t{1} << 28,
                  [](auto&&... arguments) { icu::CaseMap::utf8ToLower(arguments...); });
}

bool has_control_character(std::string_view utf8) {
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    // U+0080..U+009F are encoded C2 80..C2 9F.
    if (byte == 0xC2 && i + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool is_valid_utf8(std::string_view utf8) {
  const std::uint8_t* s = bytes_of(utf8);
  const std::size_t n = utf8.size();
  for (std::size_t i = 0; i < n;) {
    // Runs of ASCII, the bulk of markup, are skipped eight bytes at a time.
    if (i + sizeof(std::uint64_t) <= n) {
      std::uint64_t word = 0;
      std::memcpy(&word, s + i, sizeof word);
      if ((word & 0x8080808080808080u) == 0) {
        i += sizeof word;
        continue;
      }
    }
    if (next_unit(s, i, n) < 0) return false;
  }
  return true;
}

std::string to_utf8_lossy(std::string_view utf8) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t n = utf8.size();
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n;) {
    const std::size_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);  // a negative value: i moved past the maximal ill-formed subpart
    if (c < 0) {
      out.append("\xEF\xBF\xBD");
    } else {
      out.append(utf8.substr(start, i - start));
    }
  }
  return out;
}

}  // namespace vask::foundation
