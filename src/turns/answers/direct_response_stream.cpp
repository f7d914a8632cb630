#include "turns/answers/direct_response_stream.hpp"

#include <algorithm>
#include <cstdint>

#include "foundation/unicode_text.hpp"

namespace vask::turns::answers {
namespace {

constexpr std::string_view kKey = "\"finalResponse\"";

enum class KeyMatch { yes, no, needs_more };

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether `text` (starting at a quote) opens the finalResponse string value; on yes, `length`
// is the number of bytes up to and including the value's opening quote.
KeyMatch match_key(std::string_view text, std::size_t& length) {
  const std::size_t compared = std::min(text.size(), kKey.size());
  if (text.substr(0, compared) != kKey.substr(0, compared)) return KeyMatch::no;
  if (text.size() < kKey.size()) return KeyMatch::needs_more;
  std::size_t i = kKey.size();
  while (i < text.size() && is_json_space(text[i])) ++i;
  if (i == text.size()) return KeyMatch::needs_more;
  if (text[i++] != ':') return KeyMatch::no;
  while (i < text.size() && is_json_space(text[i])) ++i;
  if (i == text.size()) return KeyMatch::needs_more;
  if (text[i] != '"') return KeyMatch::no;
  length = i + 1;
  return KeyMatch::yes;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hex digits after "\u" at `text[at]`, or -1 when they are not hex.
int read_hex4(std::string_view text, std::size_t at) {
  int value = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const int digit = hex_value(text[i]);
    if (digit < 0) return -1;
    value = value * 16 + digit;
  }
  return value;
}

void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

enum class Unit { decoded, end_of_string, needs_more, invalid };

// Decodes one unit of a JSON string body at `raw[at]` into `out`, advancing `at`.
Unit decode_unit(std::string_view raw, std::size_t& at, std::string& out) {
  const auto byte = static_cast<unsigned char>(raw[at]);
  if (byte == '"') return Unit::end_of_string;
  if (byte < 0x20) return Unit::invalid;
  if (byte != '\\') {
    if (byte < 0x80) {
      out += static_cast<char>(byte);
      ++at;
      return Unit::decoded;
    }
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    const std::string_view sequence = raw.substr(at, length);
    if (sequence.size() < length) {
      // A character cut by the chunk boundary, unless its bytes so far are already wrong.
      const bool lead_ok = byte >= 0xC2 && byte <= 0xF4;
      const bool rest_ok = std::all_of(sequence.begin() + 1, sequence.end(),
                                       [](char c) { return (c & 0xC0) == 0x80; });
      return lead_ok && rest_ok ? Unit::needs_more : Unit::invalid;
    }
    if (!foundation::is_valid_utf8(sequence)) return Unit::invalid;
    out += sequence;
    at += length;
    return Unit::decoded;
  }
  if (at + 1 >= raw.size()) return Unit::needs_more;
  const char escape = raw[at + 1];
  static constexpr std::string_view kSimple = "\"\\/bfnrt";
  static constexpr std::string_view kDecoded = "\"\\/\b\f\n\r\t";
  if (const std::size_t index = kSimple.find(escape); index != std::string_view::npos) {
    out += kDecoded[index];
    at += 2;
    return Unit::decoded;
  }
  if (escape != 'u') return Unit::invalid;
  if (at + 6 > raw.size()) {
    for (std::size_t i = at + 2; i < raw.size(); ++i) {
      if (hex_value(raw[i]) < 0) return Unit::invalid;
    }
    return Unit::needs_more;
  }
  const int first = read_hex4(raw, at + 2);
  if (first < 0 || (first >= 0xDC00 && first <= 0xDFFF)) return Unit::invalid;
  if (first < 0xD800 || first > 0xDBFF) {
    append_utf8(out, static_cast<std::uint32_t>(first));
    at += 6;
    return Unit::decoded;
  }
  // A high surrogate: its low half must follow as a second \u escape.
  const std::string_view low = raw.substr(at + 6, 6);
  static constexpr std::string_view kLowStart = "\\u";
  const std::size_t lead = std::min<std::size_t>(low.size(), 2);
  if (low.substr(0, lead) != kLowStart.substr(0, lead)) return Unit::invalid;
  for (std::size_t i = 2; i < low.size(); ++i) {
    if (hex_value(low[i]) < 0) return Unit::invalid;
  }
  if (low.size() < 6) return Unit::needs_more;
  const int second = read_hex4(low, 2);
  if (second < 0xDC00 || second > 0xDFFF) return Unit::invalid;
  append_utf8(out, 0x10000 + ((static_cast<std::uint32_t>(first) - 0xD800) << 10) +
                       (static_cast<std::uint32_t>(second) - 0xDC00));
  at += 12;
  return Unit::decoded;
}

}  // namespace

DirectResponseJsonStream::ScanOutcome DirectResponseJsonStream::scan_for_value(
    std::string_view text, Scan& scan, std::size_t& value_start) {
  for (; scan.position < text.size(); ++scan.position) {
    const char c = text[scan.position];
    if (scan.in_string) {
      if (scan.escaped) {
        scan.escaped = false;
      } else if (c == '\\') {
        scan.escaped = true;
      } else if (c == '"') {
        scan.in_string = false;
      }
      continue;
    }
    if (c == '{' || c == '[') {
      ++scan.depth;
    } else if (c == '}' || c == ']') {
      if (scan.depth > 0) --scan.depth;
    } else if (c == '"') {
      if (scan.depth == 1) {
        std::size_t length = 0;
        switch (match_key(text.substr(scan.position), length)) {
          case KeyMatch::yes:
            value_start = scan.position + length;
            return ScanOutcome::found;
          case KeyMatch::needs_more:
            return ScanOutcome::needs_more;  // look at this quote again with more text
          case KeyMatch::no:
            break;
        }
      }
      scan.in_string = true;
    }
  }
  return ScanOutcome::not_found;
}

std::optional<std::string_view> DirectResponseJsonStream::value_prefix(std::string_view text) {
  Scan scan;
  std::size_t value_start = 0;
  if (scan_for_value(text, scan, value_start) != ScanOutcome::found) return std::nullopt;
  return text.substr(value_start);
}

std::optional<std::string> DirectResponseJsonStream::push(std::string_view chunk) {
  if (finished_) return std::nullopt;
  pending_ += chunk;
  if (!value_found_) {
    std::size_t value_start = 0;
    if (scan_for_value(pending_, scan_, value_start) != ScanOutcome::found) return std::nullopt;
    value_found_ = true;
    pending_.erase(0, value_start);  // from here on only undecoded raw text is kept
  }
  std::string delta;
  std::size_t decoded_up_to = 0;
  while (decoded_up_to < pending_.size()) {
    std::size_t at = decoded_up_to;
    const Unit unit = decode_unit(pending_, at, delta);
    if (unit == Unit::needs_more) break;
    if (unit != Unit::decoded) {
      finished_ = true;
      break;
    }
    decoded_up_to = at;
  }
  pending_.erase(0, decoded_up_to);
  if (delta.empty()) return std::nullopt;
  return delta;
}

}  // namespace vask::turns::answers
