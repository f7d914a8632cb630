#include "foundation/unicode_scalars.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <new>

namespace vask::foundation {
namespace {

constexpr char32_t kMaxScalar = 0x10FFFF;
constexpr char32_t kInvalidUnitBase = 0x110000;

bool is_scalar(char32_t value) { return value <= kMaxScalar; }

std::u32string to_u32(const icu::UnicodeString &text) {
  std::u32string out(static_cast<std::size_t>(text.countChar32()), U'\0');
  UErrorCode status = U_ZERO_ERROR;
  text.toUTF32(reinterpret_cast<UChar32 *>(out.data()), static_cast<int32_t>(out.size()), status);
  if (U_FAILURE(status)) throw std::bad_alloc();
  return out;
}

// NFC of a run made only of scalars.
std::u32string nfc_of_scalars(std::u32string_view run) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) throw std::bad_alloc();
  const icu::UnicodeString source = icu::UnicodeString::fromUTF32(
      reinterpret_cast<const UChar32 *>(run.data()), static_cast<int32_t>(run.size()));
  const icu::UnicodeString normalized = nfc->normalize(source, status);
  if (U_FAILURE(status)) throw std::bad_alloc();
  return to_u32(normalized);
}

}  // namespace

std::vector<Utf8Unit> utf8_units(std::string_view utf8) {
  const auto *s = reinterpret_cast<const std::uint8_t *>(utf8.data());
  const std::size_t n = utf8.size();
  std::vector<Utf8Unit> units;
  units.reserve(n);
  for (std::size_t i = 0; i < n;) {
    const std::size_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, n, c);
    if (c < 0) {
      i = start + 1;
      units.push_back({start, i, kInvalidUnitBase + s[start]});
    } else {
      units.push_back({start, i, static_cast<char32_t>(c)});
    }
  }
  return units;
}

std::uint8_t canonical_combining_class(char32_t scalar) {
  return is_scalar(scalar) ? u_getCombiningClass(static_cast<UChar32>(scalar)) : 0;
}

std::u32string nfc_scalars(std::u32string_view scalars) {
  std::u32string out;
  std::size_t run_start = 0;
  for (std::size_t i = 0; i <= scalars.size(); ++i) {
    if (i < scalars.size() && is_scalar(scalars[i])) continue;
    out += nfc_of_scalars(scalars.substr(run_start, i - run_start));
    if (i < scalars.size()) out += scalars[i];
    run_start = i + 1;
  }
  return out;
}

std::u32string lowercase_scalar(char32_t scalar) {
  if (!is_scalar(scalar)) return std::u32string(1, scalar);
  icu::UnicodeString text(static_cast<UChar32>(scalar));
  text.toLower(icu::Locale::getRoot());
  return to_u32(text);
}

bool is_alphabetic_or_numeric(char32_t scalar) {
  if (!is_scalar(scalar)) return false;
  const auto c = static_cast<UChar32>(scalar);
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto category = static_cast<UCharCategory>(u_charType(c));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

void append_utf8(std::string& out, char32_t scalar) {
  char bytes[U8_MAX_LENGTH];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(bytes, length, static_cast<UChar32>(scalar));
  out.append(bytes, static_cast<std::size_t>(length));
}

}  // namespace vask::foundation
