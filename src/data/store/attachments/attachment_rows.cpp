#include "data/store/attachments/attachment_rows.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"

namespace vask::data::store {

namespace {

using attachments::contracts::AttachmentKind;
using attachments::contracts::TextExtractionState;
using execution::documents::DocumentMetadata;

constexpr std::string_view kColumns =
    "SELECT attachment_id,session_id,turn_id,display_name,source_canonical_path,"
    "source_identity_digest,private_path,media_type,kind,byte_length,content_digest,"
    "extracted_text,extracted_text_digest,document_metadata_json,text_extraction,created_at_ms "
    "FROM chat_attachments";

SqlError decode_failure(std::string_view message) {
  return sql_decode_error(NativeDataError::make(kDataCorrupt, message));
}

template <class E>
SqlResult<E> parse_enum(const Statement& row, int column, std::string_view invalid_message) {
  auto text = row.column_text(column);
  if (!text) return std::unexpected(std::move(text.error()));
  std::optional<E> value = foundation::find_enum<E>(*text);
  if (!value) return std::unexpected(decode_failure(invalid_message));
  return *value;
}

SqlResult<std::optional<DocumentMetadata>> parse_metadata(const Statement& row, int column) {
  auto text = row.column_optional_text(column);
  if (!text) return std::unexpected(std::move(text.error()));
  if (!*text) return std::nullopt;
  auto json = foundation::read_json(**text);
  if (!json) return std::unexpected(decode_failure(json.error().message));
  auto metadata = foundation::read_json_value<DocumentMetadata>(*json);
  if (!metadata) return std::unexpected(decode_failure(metadata.error().message));
  return std::move(*metadata);
}

// Maps one row of kColumns, by position.
SqlResult<PersistedAttachment> attachment_row(const Statement& row) {
  using Text = std::optional<std::string>;
  using std::string;
  auto head = read_columns<string, string, Text, string, string, string, string, string>(row);
  if (!head) return std::unexpected(std::move(head.error()));
  auto texts = read_columns<string, Text, Text>(row, 10);
  if (!texts) return std::unexpected(std::move(texts.error()));
  PersistedAttachment out;
  auto& record = out.record;
  std::tie(record.attachment_id, record.session_id, record.turn_id, record.display_name,
           out.source_canonical_path, out.source_identity_digest, out.private_path,
           record.media_type) = std::move(*head);
  std::tie(record.content_digest, out.extracted_text, out.extracted_text_digest) =
      std::move(*texts);

  auto kind = parse_enum<AttachmentKind>(row, 8, "attachment kind is invalid");
  if (!kind) return std::unexpected(std::move(kind.error()));
  record.kind = *kind;
  auto length = row.column_u64(9);
  if (!length) return std::unexpected(std::move(length.error()));
  record.byte_length = *length;
  auto metadata = parse_metadata(row, 13);
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  if (*metadata) record.document = (*metadata)->summary;
  out.document_metadata = std::move(*metadata);
  auto extraction =
      parse_enum<TextExtractionState>(row, 14, "attachment extraction state is invalid");
  if (!extraction) return std::unexpected(std::move(extraction.error()));
  record.text_extraction = *extraction;
  auto created = row.column_i64(15);
  if (!created) return std::unexpected(std::move(created.error()));
  record.created_at_ms = *created;
  return out;
}

NativeDataError refuse(std::string_view code, std::string_view diagnostic) {
  return NativeDataError::field(code, kChatAttachmentEntity, "attachmentIds", diagnostic);
}

}  // namespace

std::expected<PersistedAttachment, NativeDataError> select_attachment(
    Connection& connection, std::string_view attachment_id) {
  const std::string sql = std::string(kColumns) + " WHERE attachment_id=?1";
  auto row = query_single_row(connection, sql, attachment_row, attachment_id);
  if (row) return std::move(*row);
  if (row.error().kind == SqlErrorKind::no_row) {
    return std::unexpected(NativeDataError::not_found(kChatAttachmentEntity));
  }
  return std::unexpected(row.error().storage());
}

std::expected<std::vector<PersistedAttachment>, NativeDataError> select_attachments(
    Connection& connection, std::string_view filter, const std::vector<std::string>& params) {
  const std::string sql = std::string(kColumns) + " WHERE " + std::string(filter) +
                          " ORDER BY created_at_ms,attachment_id";
  SqlResult<Statement> statement = connection.prepare(sql);
  if (!statement) return std::unexpected(statement.error().storage());
  for (std::size_t i = 0; i < params.size(); ++i) {
    SqlStatus bound = statement->bind(static_cast<int>(i + 1), std::string_view(params[i]));
    if (!bound) return std::unexpected(bound.error().storage());
  }
  return collect_rows(*statement, attachment_row);
}

std::expected<std::vector<std::string>, NativeDataError> turn_attachment_ids(
    const std::vector<std::string>& attachment_ids) {
  if (attachment_ids.size() > kMaxTurnAttachments) {
    return std::unexpected(refuse("attachment_count_limit_exceeded",
                                  "too many attachments were supplied for one turn"));
  }
  std::vector<std::string> ids;
  for (const std::string& raw : attachment_ids) {
    auto id = validate_entity_id(raw, "attachment_", kChatAttachmentEntity, "attachmentId");
    if (!id) return std::unexpected(std::move(id.error()));
    if (std::ranges::find(ids, *id) != ids.end()) {
      return std::unexpected(
          refuse("attachment_duplicate", "duplicate attachment identifiers are not accepted"));
    }
    ids.push_back(std::move(*id));
  }
  return ids;
}

std::expected<std::vector<PersistedAttachment>, NativeDataError> read_turn_attachments(
    Connection& connection, std::string_view session_id, const std::vector<std::string>& ids,
    std::optional<std::string_view> turn_id) {
  std::vector<PersistedAttachment> attachments;
  std::uint64_t total = 0;
  for (const std::string& id : ids) {
    auto attachment = select_attachment(connection, id);
    if (!attachment) return std::unexpected(std::move(attachment.error()));
    const auto& record = attachment->record;
    if (record.session_id != session_id) {
      return std::unexpected(
          refuse("attachment_session_mismatch", "an attachment belongs to another chat"));
    }
    if (turn_id && record.turn_id && *record.turn_id != *turn_id) {
      return std::unexpected(refuse("attachment_already_submitted",
                                    "an attachment is already bound to another turn"));
    }
    // Each stored size is at most 8 MiB (column check) and there are at most 5, so no overflow.
    total += record.byte_length;
    if (total > kMaxTurnAttachmentBytes) {
      return std::unexpected(refuse("attachment_aggregate_limit_exceeded",
                                    "the selected attachments exceed the aggregate limit"));
    }
    attachments.push_back(std::move(*attachment));
  }
  return attachments;
}

}  // namespace vask::data::store
