#include "data/store/projects/project_document_sources.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/projects/project_documents.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/clock.hpp"
#include "foundation/file_digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record_enum.hpp"

namespace vask::data::store {

namespace {

namespace fs = std::filesystem;
using execution::documents::DocumentMetadata;
using ChunkList = std::vector<StoredProjectDocumentChunk>;

constexpr std::string_view kEntity = "project_document";

const std::string kChunkRead = std::string(kStoredChunkColumns) +
                               " FROM project_document_chunks c JOIN project_documents d ON "
                               "d.document_id=c.document_id WHERE c.project_id=?1 AND "
                               "d.project_id=?1 ORDER BY d.updated_at_ms DESC,c.document_id,"
                               "c.chunk_ordinal";

constexpr std::string_view kDocumentsLackingChunks =
    "SELECT d.document_id,d.extracted_markdown,d.metadata_json FROM project_documents d WHERE "
    "d.project_id=?1 AND NOT EXISTS(SELECT 1 FROM project_document_chunks c WHERE "
    "c.project_id=?1 AND c.document_id=d.document_id) ORDER BY d.document_id";

}  // namespace

SqlResult<std::vector<std::string>> terms_column(const Statement& row, int column) {
  auto text = row.column_text(column);
  if (!text) return std::unexpected(std::move(text.error()));
  auto json = foundation::read_json(*text);
  std::optional<std::vector<std::string>> terms;
  if (json) {
    auto read = foundation::read_json_value<std::vector<std::string>>(*json);
    if (read) terms = std::move(*read);
  }
  if (!terms) return std::unexpected(SqlError::conversion(column, "TEXT", "term list is invalid"));
  return std::move(*terms);
}


SqlResult<StoredProjectDocumentChunk> stored_chunk_row(const Statement& row) {
  auto head = read_columns<std::string, std::string, std::string, std::uint64_t, std::string,
                           std::string, std::string>(row);
  if (!head) return std::unexpected(std::move(head.error()));
  StoredProjectDocumentChunk chunk;
  std::tie(chunk.chunk_id, chunk.document_id, chunk.display_name, chunk.page_number,
           chunk.heading, chunk.content, chunk.content_sha256) = std::move(*head);
  auto lexical = terms_column(row, 7);
  if (!lexical) return std::unexpected(std::move(lexical.error()));
  auto semantic = terms_column(row, 8);
  if (!semantic) return std::unexpected(std::move(semantic.error()));
  chunk.lexical_terms = std::move(*lexical);
  chunk.semantic_terms = std::move(*semantic);
  return chunk;
}

namespace {

std::expected<DocumentMetadata, NativeDataError> decoded_metadata(std::string_view text) {
  auto json = foundation::read_json(text);
  if (json) {
    auto metadata = foundation::read_json_value<DocumentMetadata>(*json);
    if (metadata) return std::move(*metadata);
  }
  return std::unexpected(NativeDataError::corrupt(kEntity, "metadata"));
}

struct LackingChunks {
  std::string document_id;
  std::string markdown;
  std::string metadata_json;
};

// Builds and stores the chunks of the project's documents that have none, in one transaction.
std::expected<void, NativeDataError> build_missing_chunks(Connection& connection,
                                                          const std::string& project_id) {
  SqlResult<Statement> statement = connection.prepare(kDocumentsLackingChunks);
  if (!statement) return std::unexpected(statement.error().storage());
  if (SqlStatus bound = statement->bind_all(project_id); !bound) {
    return std::unexpected(bound.error().storage());
  }
  auto rows = collect_rows(*statement, [](const Statement& row) -> SqlResult<LackingChunks> {
    auto columns = read_columns<std::string, std::string, std::string>(row);
    if (!columns) return std::unexpected(std::move(columns.error()));
    auto& [id, markdown, metadata] = *columns;
    return LackingChunks{std::move(id), std::move(markdown), std::move(metadata)};
  });
  if (!rows) return std::unexpected(std::move(rows.error()));
  if (rows->empty()) return {};
  auto transaction = Transaction::begin(connection);
  if (!transaction) return std::unexpected(transaction.error().storage());
  const std::int64_t now_ms = foundation::unix_time_ms_i64();
  for (const LackingChunks& document : *rows) {
    auto metadata = decoded_metadata(document.metadata_json);
    if (!metadata) return std::unexpected(std::move(metadata.error()));
    const auto chunks = execution::documents::qa::build_project_document_chunks(
        document.document_id, document.markdown, *metadata);
    if (auto written = insert_project_document_chunks(connection, project_id, chunks, now_ms);
        !written) {
      return std::unexpected(std::move(written.error()));
    }
  }
  if (auto committed = transaction->commit(); !committed) {
    return std::unexpected(committed.error().storage());
  }
  return {};
}

std::unexpected<NativeDataError> copy_invalid(std::string_view diagnostic) {
  return std::unexpected(NativeDataError::make(kPrivateCopyInvalid, diagnostic));
}

// Whether `path` lies inside `root`, compared component by component.
bool inside(const fs::path& path, const fs::path& root) {
  auto part = path.begin();
  for (const fs::path& component : root) {
    if (part == path.end() || *part != component) return false;
    ++part;
  }
  return part != path.end();
}

// Reads the document `document_id` of the project and checks its private copy.
std::expected<ProjectDocumentSource, NativeDataError> checked_source(
    Connection& connection, const std::string& project_id, const std::string& document_id,
    const fs::path& root) {
  // The metadata and its format first, so that a disagreement is reported as such.
  auto stored = query_single_row(
      connection,
      "SELECT format,metadata_json FROM project_documents WHERE project_id=?1 AND document_id=?2",
      [](const Statement& row) { return read_columns<std::string, std::string>(row); },
      project_id, document_id);
  if (!stored) {
    if (stored.error().kind == SqlErrorKind::no_row) {
      return std::unexpected(NativeDataError::not_found(kEntity));
    }
    return std::unexpected(stored.error().storage());
  }
  auto metadata = decoded_metadata(std::get<1>(*stored));
  if (!metadata) return std::unexpected(std::move(metadata.error()));
  if (foundation::enum_text(metadata->summary.format) != std::get<0>(*stored)) {
    return std::unexpected(NativeDataError::corrupt(kEntity, "format"));
  }
  struct Row {
    std::string private_path;
    std::string markdown;
  };
  std::optional<Row> extra;
  auto record = query_single_row(
      connection,
      "SELECT document_id,project_id,display_name,media_type,format,byte_length,sha256,"
      "extraction_status,metadata_json,created_at_ms,updated_at_ms,private_path,"
      "extracted_markdown FROM project_documents WHERE project_id=?1 AND document_id=?2",
      [&](const Statement& row) -> SqlResult<ProjectDocumentRecord> {
        auto mapped = project_document_row(row);
        if (!mapped) return mapped;
        auto columns = read_columns<std::string, std::string>(row, 11);
        if (!columns) return std::unexpected(std::move(columns.error()));
        extra = Row{std::move(std::get<0>(*columns)), std::move(std::get<1>(*columns))};
        return mapped;
      },
      project_id, document_id);
  if (!record) return std::unexpected(record.error().storage());

  const fs::path copy(extra->private_path);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(copy, error);
  if (error) return std::unexpected(NativeDataError::storage(error.message()));
  if (status.type() != fs::file_type::regular) {
    return copy_invalid("the private project document is not a regular file");
  }
  const fs::path resolved = fs::canonical(copy, error);
  if (error) return std::unexpected(NativeDataError::storage(error.message()));
  if (!inside(resolved, root)) {
    return copy_invalid("the private project document is outside its project boundary");
  }
  auto digest = foundation::sha256_file_hex(resolved);
  if (!digest) return std::unexpected(NativeDataError::storage(digest.error().message));
  if (*digest != record->sha256) {
    return std::unexpected(NativeDataError::make(
        kPrivateCopyChanged, "the private project document no longer matches its stored digest"));
  }
  return ProjectDocumentSource{std::move(*record), std::move(*metadata), std::move(extra->markdown)};
}

}  // namespace

std::expected<ChunkList, NativeDataError> read_project_document_chunks(
    const DataStore& store, std::string_view project_id) {
  return with_connection(store, [&](Connection& connection) -> std::expected<ChunkList, NativeDataError> {
    SqlResult<Statement> statement = connection.prepare(kChunkRead);
    if (!statement) return std::unexpected(statement.error().storage());
    if (SqlStatus bound = statement->bind_all(project_id); !bound) {
      return std::unexpected(bound.error().storage());
    }
    return collect_rows(*statement, stored_chunk_row);
  });
}

std::expected<void, NativeDataError> ensure_project_document_chunks(const DataStore& store,
                                                                   std::string_view project_id) {
  auto any = with_connection(store, [&](Connection& connection) -> std::expected<bool, NativeDataError> {
    auto found = query_single_row(
        connection, "SELECT EXISTS(SELECT 1 FROM project_document_chunks WHERE project_id=?1)",
        [](const Statement& row) { return row.column_i64(0); }, project_id);
    if (!found) return std::unexpected(found.error().storage());
    return *found != 0;
  });
  if (!any) return std::unexpected(std::move(any.error()));
  if (*any) return {};
  using Built = std::expected<void, NativeDataError>;
  const std::string id(project_id);
  return with_write_locked_connection(
      store, [&](Connection& connection) { return build_missing_chunks(connection, id); },
      [](const AccessFailure& failure) -> Built {
        if (failure.reason == AccessFailureReason::write_lock_broken) {
          return std::unexpected(NativeDataError::make(
              kDataStoreBusy, "the project document index is temporarily unavailable"));
        }
        return std::unexpected(failure.error);
      });
}

std::expected<ChunkList, NativeDataError> project_document_chunks(const DataStore& store,
                                                                  std::string_view project_id) {
  auto id = validate_entity_id(project_id, "project_", kEntity, "projectId");
  if (!id) return std::unexpected(std::move(id.error()));
  if (auto built = ensure_project_document_chunks(store, *id); !built) {
    return std::unexpected(std::move(built.error()));
  }
  return read_project_document_chunks(store, *id);
}

std::expected<std::vector<ProjectDocumentSource>, NativeDataError> project_document_sources(
    const DataStore& store, std::string_view project_id,
    const std::vector<std::string>& document_ids) {
  auto id = validate_entity_id(project_id, "project_", kEntity, "projectId");
  if (!id) return std::unexpected(std::move(id.error()));
  if (document_ids.size() < 2 || document_ids.size() > 5) {
    return std::unexpected(NativeDataError::field("project_document_comparison_count_invalid",
                                                  kEntity, "documentIds",
                                                  "select between two and five project documents"));
  }
  std::vector<std::string> ids;
  for (const std::string& raw : document_ids) {
    auto document = validate_entity_id(raw, "project_document_", kEntity, "documentIds");
    if (!document) return std::unexpected(std::move(document.error()));
    if (std::ranges::find(ids, *document) != ids.end()) {
      return std::unexpected(NativeDataError::field("project_document_comparison_duplicate",
                                                    kEntity, "documentIds",
                                                    "each comparison document must be unique"));
    }
    ids.push_back(std::move(*document));
  }
  auto root = project_document_storage_root(store, *id);
  if (!root) return std::unexpected(std::move(root.error()));
  std::error_code error;
  const fs::path canonical_root = fs::canonical(*root, error);
  if (error) return std::unexpected(NativeDataError::storage(error.message()));
  return with_connection(
      store,
      [&](Connection& connection)
          -> std::expected<std::vector<ProjectDocumentSource>, NativeDataError> {
        std::vector<ProjectDocumentSource> sources;
        for (const std::string& document_id : ids) {
          auto source = checked_source(connection, *id, document_id, canonical_root);
          if (!source) return std::unexpected(std::move(source.error()));
          sources.push_back(std::move(*source));
        }
        return sources;
      });
}

}  // namespace vask::data::store
