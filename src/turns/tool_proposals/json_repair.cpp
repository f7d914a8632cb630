#include "turns/tool_proposals/json_repair.hpp"

#include <vector>

#include "foundation/json_reader.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::turns::tool_proposals {
namespace {

using Kind = RelaxedJsonTokenKind;

// Bytes of Unicode White_Space at the start of `text`. White_Space characters take at most three
// bytes, so a four-byte window always holds the next whole one.
std::size_t leading_white_space_bytes(std::string_view text) {
  std::size_t skipped = 0;
  while (skipped < text.size()) {
    const std::string_view window = text.substr(skipped, 4);
    const std::string_view rest = foundation::trim_white_space(window);
    const std::size_t lead =
        rest.empty() ? window.size() : static_cast<std::size_t>(rest.data() - window.data());
    if (lead == 0) break;
    skipped += lead;
  }
  return skipped;
}

bool closes_relaxed_string(char next) {
  return next == '"' || next == ',' || next == ':' || next == ']' || next == '}';
}

bool is_scalar_start(char c) {
  return c == '-' || (c >= '0' && c <= '9') || c == 'f' || c == 'n' || c == 't';
}

bool ends_scalar(std::string_view text, std::size_t at) {
  const char c = text[at];
  return c == '"' || c == ',' || c == ':' || c == '[' || c == ']' || c == '{' || c == '}' ||
         leading_white_space_bytes(text.substr(at, 4)) > 0;
}

std::optional<Kind> punctuation_kind(char c) {
  switch (c) {
    case '{': return Kind::opening_brace;
    case '}': return Kind::closing_brace;
    case '[': return Kind::opening_bracket;
    case ']': return Kind::closing_bracket;
    case ':': return Kind::colon;
    case ',': return Kind::comma;
    default: return std::nullopt;
  }
}

bool ends_a_value(Kind kind) {
  return kind == Kind::closing_brace || kind == Kind::closing_bracket || kind == Kind::value;
}

bool starts_a_value(Kind kind) {
  return kind == Kind::opening_brace || kind == Kind::opening_bracket || kind == Kind::value;
}

}  // namespace

std::optional<RelaxedJsonString> tokenize_relaxed_json_string(std::string_view text,
                                                              std::size_t opening) {
  RelaxedJsonString token;
  token.text = "\"";
  std::size_t at = opening + 1;
  const auto repaired = [&token](std::string_view written) {
    token.text += written;
    ++token.repairs;
    return token.repairs <= kMaxJsonRepairs;
  };
  while (at < text.size()) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\t' || c == '\n' || c == '\r') {
      if (!repaired(c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r")) return std::nullopt;
      ++at;
    } else if (c == '\\') {
      if (at + 1 >= text.size()) return std::nullopt;
      token.text += text.substr(at, 2);
      at += 2;
    } else if (c == '"') {
      const std::size_t next = at + 1 + leading_white_space_bytes(text.substr(at + 1));
      if (next >= text.size() || closes_relaxed_string(text[next])) {
        token.text += '"';
        token.end = at + 1;
        return token;
      }
      if (!repaired("\\\"")) return std::nullopt;
      ++at;
    } else if (byte < 0x20 || byte == 0x7F ||
               (byte == 0xC2 && at + 1 < text.size() &&
                static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                static_cast<unsigned char>(text[at + 1]) <= 0x9F)) {
      return std::nullopt;
    } else {
      token.text += c;
      ++at;
    }
  }
  return std::nullopt;
}

std::optional<std::string> repair_bounded_json(std::string_view text) {
  if (text.empty() || text.size() > kMaxRepairInputBytes) return std::nullopt;

  std::vector<RelaxedJsonToken> tokens;
  std::size_t repairs = 0;
  std::size_t at = 0;
  while (true) {
    at += leading_white_space_bytes(text.substr(at));
    if (at >= text.size()) break;
    const char c = text[at];
    if (const auto kind = punctuation_kind(c)) {
      tokens.push_back({std::string(1, c), *kind});
      ++at;
    } else if (c == '"') {
      auto string = tokenize_relaxed_json_string(text, at);
      if (!string) return std::nullopt;
      repairs += string->repairs;
      at = string->end;
      tokens.push_back({std::move(string->text), Kind::value});
    } else if (is_scalar_start(c)) {
      std::size_t end = at + 1;
      while (end < text.size() && !ends_scalar(text, end)) ++end;
      const std::string_view scalar = text.substr(at, end - at);
      const auto value = foundation::read_json(scalar);
      if (!value || !(value->is_null() || value->is_boolean() || value->is_number())) {
        return std::nullopt;
      }
      tokens.push_back({std::string(scalar), Kind::value});
      at = end;
    } else {
      return std::nullopt;
    }
    if (repairs > kMaxJsonRepairs) return std::nullopt;
  }
  if (tokens.empty()) return std::nullopt;

  std::string out;
  out.reserve(text.size() + repairs + 16);
  std::optional<Kind> last_written;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const RelaxedJsonToken& token = tokens[i];
    if (token.kind == Kind::comma && i + 1 < tokens.size() &&
        (tokens[i + 1].kind == Kind::closing_brace ||
         tokens[i + 1].kind == Kind::closing_bracket)) {
      if (repairs >= kMaxJsonRepairs) return std::nullopt;
      ++repairs;
      continue;
    }
    if (last_written && ends_a_value(*last_written) && starts_a_value(token.kind)) {
      if (repairs >= kMaxJsonRepairs) return std::nullopt;
      ++repairs;
      out += ',';
    }
    out += token.text;
    last_written = token.kind;
  }
  if (repairs == 0) return std::nullopt;
  return out;
}

}  // namespace vask::turns::tool_proposals
