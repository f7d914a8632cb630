#include <string>

#include "foundation/unicode_text.hpp"
#include "url/url.hpp"

namespace vask::url {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "+" as a space, then every "%" with two hexadecimal digits as its byte; a "%" without them
// stays as it is.
std::string decode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      bytes += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
               hex_value(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return foundation::to_utf8_lossy(bytes);
}

void encode(std::string_view text, std::string& out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '*' || c == '-' || c == '.' || c == '_';
    if (kept) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[byte >> 4U];
      out += kHex[byte & 0xFU];
    }
  }
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_form_urlencoded(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (true) {
    const std::size_t amp = query.find('&');
    const std::string_view sequence = query.substr(0, amp);
    if (!sequence.empty()) {
      const std::size_t equals = sequence.find('=');
      const std::string_view name = sequence.substr(0, equals);
      const std::string_view value =
          equals == std::string_view::npos ? std::string_view{} : sequence.substr(equals + 1);
      pairs.emplace_back(decode(name), decode(value));
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return pairs;
}

std::string serialize_form_urlencoded(
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out += '&';
    encode(name, out);
    out += '=';
    encode(value, out);
  }
  return out;
}

}  // namespace vask::url
