#include "foundation/xml_text.hpp"

#include "foundation/unicode_scalars.hpp"

namespace vask::foundation {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

void append_ascii(std::string& out, char c) {
  switch (c) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '\'': out += "&apos;"; return;
    case '"': out += "&quot;"; return;
    default: break;
  }
  if (is_xml_char(static_cast<unsigned char>(c))) {
    out.push_back(c);
  } else {
    out += kReplacement;
  }
}

}  // namespace

bool is_xml_char(char32_t scalar) {
  return scalar == 0x9 || scalar == 0xA || scalar == 0xD || (scalar >= 0x20 && scalar <= 0xD7FF) ||
         (scalar >= 0xE000 && scalar <= 0xFFFD) || (scalar >= 0x10000 && scalar <= 0x10FFFF);
}

void append_xml_escaped(std::string& out, std::string_view text) {
  bool ascii = true;
  for (const char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    for (const char c : text) append_ascii(out, c);
    return;
  }
  for (const Utf8Unit& unit : utf8_units(text)) {
    if (unit.end - unit.start == 1 && unit.scalar < 0x80) {
      append_ascii(out, static_cast<char>(unit.scalar));
    } else if (is_xml_char(unit.scalar)) {
      out.append(text.substr(unit.start, unit.end - unit.start));
    } else {
      out += kReplacement;
    }
  }
}

std::string xml_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_xml_escaped(out, text);
  return out;
}

}  // namespace vask::foundation
