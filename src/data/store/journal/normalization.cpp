#include "data/store/journal/normalization.hpp"

#include <fmt/format.h>

#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::data::store {

namespace {

bool is_ascii_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool is_identifier_byte(char c) {
  return is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == '/' || c == ':' || c == '_';
}

// Operation ids admit the identifier bytes except the solidus.
bool is_operation_id_byte(char c) {
  return is_ascii_alphanumeric(c) || c == '-' || c == '.' || c == ':' || c == '_';
}

bool has_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

NativeDataError invalid_field(std::string_view entity_kind, std::string_view field,
                              std::string_view message) {
  return NativeDataError::field(kDataInvalidField, entity_kind, field, message);
}

std::string_view generated_id_prefix(std::string_view entity_kind) {
  if (entity_kind == "project") return "project";
  if (entity_kind == "chat_session") return "chat";
  if (entity_kind == "chat_message") return "message";
  return entity_kind;
}

}  // namespace

NormalizedText normalize_text(std::string_view text, std::size_t max_chars,
                              std::string_view entity_kind, std::string_view field) {
  std::string_view trimmed = foundation::trim_white_space(text);
  if (foundation::count_scalar_values(trimmed) > max_chars || has_nul(trimmed)) {
    return std::unexpected(invalid_field(
        entity_kind, field, fmt::format("value must contain no more than {} characters", max_chars)));
  }
  return std::string(trimmed);
}

NormalizedText normalize_required(std::string_view text, std::size_t max_chars,
                                  std::string_view entity_kind, std::string_view field) {
  std::string_view trimmed = foundation::trim_white_space(text);
  if (trimmed.empty() || foundation::count_scalar_values(trimmed) > max_chars || has_nul(trimmed)) {
    return std::unexpected(invalid_field(
        entity_kind, field, fmt::format("value must contain 1 to {} characters", max_chars)));
  }
  return std::string(trimmed);
}

NormalizedText normalize_identifier(std::string_view text, std::size_t max_chars,
                                    std::string_view entity_kind, std::string_view field) {
  NormalizedText identifier = normalize_required(text, max_chars, entity_kind, field);
  if (!identifier) return identifier;
  for (char c : *identifier) {
    if (!is_identifier_byte(c)) {
      return std::unexpected(
          invalid_field(entity_kind, field, "identifier contains unsupported characters"));
    }
  }
  return identifier;
}

NormalizedText validate_entity_id(std::string_view text, std::string_view prefix,
                                  std::string_view entity_kind, std::string_view field) {
  NormalizedText id = normalize_identifier(text, kEntityIdMaxChars, entity_kind, field);
  if (!id) return id;
  if (!id->starts_with(prefix)) {
    return std::unexpected(
        invalid_field(entity_kind, field, fmt::format("identifier must start with {}", prefix)));
  }
  return id;
}

NormalizedText validate_operation_id(std::string_view text) {
  std::string_view trimmed = foundation::trim_white_space(text);
  bool valid = !trimmed.empty() && trimmed.size() <= kOperationIdMaxBytes;
  for (char c : trimmed) valid = valid && is_operation_id_byte(c);
  if (!valid) {
    return std::unexpected(NativeDataError::field(kDataInvalidOperationId, "mutation",
                                                  "operationId", kOperationIdDiagnostic));
  }
  return std::string(trimmed);
}

std::string generated_entity_id(std::string_view entity_kind, std::string_view operation_id) {
  std::string digest =
      foundation::sha256_hex(fmt::format("zelk2:{}:{}", entity_kind, operation_id));
  return fmt::format("{}_{}", generated_id_prefix(entity_kind), std::string_view(digest).substr(0, 32));
}

NativeDataError map_constraint(std::string_view entity_kind, const SqlError& error) {
  if (error.is_constraint()) {
    return NativeDataError::make(kDataConflict,
                                 fmt::format("{}{}", entity_kind, kConflictDiagnosticSuffix));
  }
  return error.storage();
}

SqlError sql_decode_error(const NativeDataError& error) {
  return SqlError::conversion(0, "text", error.diagnostic);
}

std::expected<void, NativeDataError> require_exists(Connection& connection, std::string_view table,
                                                    std::string_view key_column,
                                                    std::string_view key,
                                                    std::string_view entity_kind) {
  const std::string sql =
      fmt::format("SELECT EXISTS(SELECT 1 FROM {} WHERE {}=?1)", table, key_column);
  SqlResult<std::int64_t> exists = query_single_row(
      connection, sql, [](const Statement& row) { return row.column_i64(0); }, key);
  if (!exists) return std::unexpected(exists.error().storage());
  if (*exists == 0) return std::unexpected(NativeDataError::not_found(entity_kind));
  return {};
}

}  // namespace vask::data::store
