#include "execution/compilers/xlsx_compiler/cell_text.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "foundation/unicode_scalars.hpp"
#include "foundation/xml_text.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

std::optional<std::uint32_t> hex_value(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

// The code unit of an _xHHHH_ at `at`, if one starts there.
std::optional<std::uint32_t> escape_at(std::string_view text, std::size_t at) {
  if (at + 7 > text.size() || text[at] != '_' || text[at + 1] != 'x' || text[at + 6] != '_') {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    const auto digit = hex_value(text[i]);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
  }
  return value;
}

}  // namespace

void append_utf8_scalar(std::string& out, char32_t scalar) {
  if (scalar < 0x80) {
    out.push_back(static_cast<char>(scalar));
  } else if (scalar < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else if (scalar < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
  }
}

namespace {

void append_escape(std::string& out, std::uint32_t unit) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  out += "_x";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kDigits[(unit >> shift) & 0xF]);
  out += "_";
}

}  // namespace

std::string encode_cell_text(std::string_view text) {
  // Printable ASCII without "_" needs nothing.
  if (std::ranges::all_of(text, [](char c) { return c >= 0x20 && c < 0x7F && c != '_'; })) {
    return std::string(text);
  }
  std::string out;
  out.reserve(text.size());
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(text)) {
    if (unit.scalar > 0x10FFFF) {
      out += "\xEF\xBF\xBD";
    } else if (!foundation::is_xml_char(unit.scalar)) {
      append_escape(out, static_cast<std::uint32_t>(unit.scalar));
    } else if (unit.scalar == '_' && escape_at(text, unit.start)) {
      out += "_x005F_";
    } else {
      out.append(text.substr(unit.start, unit.end - unit.start));
    }
  }
  return out;
}

std::string decode_cell_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto unit = escape_at(text, at);
    if (!unit) {
      out.push_back(text[at++]);
      continue;
    }
    std::uint32_t scalar = *unit;
    std::size_t length = 7;
    if (scalar >= 0xD800 && scalar <= 0xDBFF) {
      const auto low = escape_at(text, at + 7);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        scalar = 0x10000 + ((scalar - 0xD800) << 10) + (*low - 0xDC00);
        length = 14;
      } else {
        scalar = 0xFFFD;
      }
    } else if (scalar >= 0xDC00 && scalar <= 0xDFFF) {
      scalar = 0xFFFD;
    }
    append_utf8_scalar(out, scalar);
    at += length;
  }
  return out;
}

}  // namespace vask::execution::compilers::xlsx_compiler
