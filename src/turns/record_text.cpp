#include "turns/internal/record_text.hpp"

#include <charconv>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "foundation/json_reader.hpp"
#include "foundation/record_errors.hpp"

namespace vask::turns {
namespace {

constexpr std::string_view kDuplicateKey = "duplicate key at line ";

struct TextPosition {
  std::size_t line = 0;
  std::size_t column = 0;
};

// The position the strict reader named in "... at line L column C".
std::optional<TextPosition> parse_position(std::string_view message) {
  if (!message.starts_with(kDuplicateKey)) return std::nullopt;
  std::string_view rest = message.substr(kDuplicateKey.size());
  TextPosition position;
  auto [line_end, line_error] = std::from_chars(rest.data(), rest.data() + rest.size(),
                                                position.line);
  if (line_error != std::errc{}) return std::nullopt;
  rest = rest.substr(static_cast<std::size_t>(line_end - rest.data()));
  constexpr std::string_view kColumn = " column ";
  if (!rest.starts_with(kColumn)) return std::nullopt;
  rest = rest.substr(kColumn.size());
  auto [column_end, column_error] = std::from_chars(rest.data(), rest.data() + rest.size(),
                                                    position.column);
  if (column_error != std::errc{} || column_end != rest.data() + rest.size()) return std::nullopt;
  return position;
}

// The byte offset of a 1-based line and byte column.
std::optional<std::size_t> offset_of(std::string_view text, TextPosition position) {
  std::size_t line_start = 0;
  for (std::size_t line = 1; line < position.line; ++line) {
    line_start = text.find('\n', line_start);
    if (line_start == std::string_view::npos) return std::nullopt;
    ++line_start;
  }
  const std::size_t offset = line_start + position.column - 1;
  if (position.column == 0 || offset >= text.size()) return std::nullopt;
  return offset;
}

// The decoded JSON string that starts at `offset`.
std::optional<std::string> key_at(std::string_view text, std::size_t offset) {
  if (text[offset] != '"') return std::nullopt;
  std::size_t end = offset + 1;
  while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  if (end >= text.size()) return std::nullopt;
  auto key = foundation::read_json(text.substr(offset, end - offset + 1));
  if (!key || !key->is_string()) return std::nullopt;
  return key->get<std::string>();
}

}  // namespace

foundation::Result<foundation::Json> read_record_text(std::string_view text) {
  foundation::Result<foundation::Json> value = foundation::read_json(text);
  if (value) return value;
  const std::optional<TextPosition> position = parse_position(value.error().message);
  if (!position) return value;
  const std::optional<std::size_t> offset = offset_of(text, *position);
  const std::optional<std::string> key = offset ? key_at(text, *offset) : std::nullopt;
  if (!key) return value;
  return foundation::fail(std::string(foundation::kJsonRecordInvalid),
                          "duplicate field `" + *key + "` at line " +
                              std::to_string(position->line) + " column " +
                              std::to_string(position->column));
}

}  // namespace vask::turns
