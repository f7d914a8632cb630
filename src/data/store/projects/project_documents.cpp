#include "data/store/projects/project_documents.hpp"

#include <sys/stat.h>

#include <set>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "data/store/journal/mutation_replay.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/projects/project_document_index.hpp"
#include "execution/documents/qa/project_document_search.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/digest.hpp"
#include "foundation/file_digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/private_files.hpp"
#include "foundation/record_enum.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::data::store {

namespace {

namespace fs = std::filesystem;
using execution::documents::DocumentMetadata;
using execution::documents::qa::IndexedProjectDocumentChunk;
using attachments::contracts::PersistedAttachment;

constexpr std::string_view kEntity = "project_document";
constexpr std::string_view kChunkEntity = "project_document_chunk";
constexpr std::string_view kExtractionRequired = "project_document_extraction_required";

constexpr std::string_view kListing =
    "SELECT document_id,project_id,display_name,media_type,format,byte_length,sha256,"
    "extraction_status,metadata_json,created_at_ms,updated_at_ms FROM project_documents"
    " WHERE project_id=?1 ORDER BY updated_at_ms DESC,document_id";

struct PreparedDocument {
  DocumentMetadata metadata;
  std::string document_id;
  std::string display_name;
  std::string private_path;
  std::string media_type;
  std::string content_digest;
  std::string markdown;
  std::vector<IndexedProjectDocumentChunk> chunks;
  std::uint64_t byte_length = 0;
};

NativeDataError file_failure(std::string_view what, const std::error_code& error) {
  return NativeDataError::storage(std::string(what) + ": " + error.message());
}

std::string document_id_of(std::string_view project_id, std::string_view content_digest) {
  std::string seed(project_id);
  seed.push_back('\0');
  seed += content_digest;
  return "project_document_" + foundation::sha256_hex(seed).substr(0, 32);
}

std::expected<void, NativeDataError> check_extracted(const PersistedAttachment& staged) {
  if (!staged.document_metadata) {
    return std::unexpected(NativeDataError::make(
        kExtractionRequired, "only successfully extracted documents can enter a project"));
  }
  if (!staged.extracted_text) {
    return std::unexpected(NativeDataError::make(
        kExtractionRequired, "the extracted project document has no readable text"));
  }
  return {};
}

// Moves the staged file into place, or checks the copy already there (a regular file, not a
// link, with the staged digest) and drops the staged file. Returns whether it moved the file.
std::expected<bool, NativeDataError> place_private_copy(const fs::path& staged,
                                                        const fs::path& copy,
                                                        std::string_view digest) {
  std::error_code error;
  const fs::file_status status = fs::symlink_status(copy, error);
  if (error || status.type() == fs::file_type::not_found) {
    fs::rename(staged, copy, error);
    if (error) return std::unexpected(file_failure("moving the staged document failed", error));
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, error);
    if (error) return std::unexpected(file_failure("protecting the private copy failed", error));
    return true;
  }
  if (status.type() != fs::file_type::regular) {
    return std::unexpected(NativeDataError::make(
        kPrivateCopyInvalid, "the private project document is not a regular file"));
  }
  auto existing = foundation::sha256_file_hex(copy);
  if (!existing) return std::unexpected(NativeDataError::storage(existing.error().message));
  if (*existing != digest) {
    return std::unexpected(NativeDataError::make(
        kPrivateCopyChanged, "an existing private project document did not match its digest"));
  }
  if (fs::path(staged).lexically_normal() != fs::path(copy).lexically_normal()) {
    fs::remove(staged, error);
  }
  return false;
}

std::expected<void, NativeDataError> insert_document(Connection& connection,
                                                     std::string_view project_id,
                                                     const PreparedDocument& document,
                                                     std::int64_t now_ms) {
  auto statement = connection.prepare(
      "INSERT INTO project_documents(document_id,project_id,display_name,private_path,"
      "media_type,format,byte_length,sha256,extraction_status,extracted_markdown,metadata_json,"
      "created_at_ms,updated_at_ms) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?12) "
      "ON CONFLICT(project_id,sha256) DO NOTHING");
  if (!statement) return std::unexpected(statement.error().storage());
  const std::string format(foundation::enum_text(document.metadata.summary.format));
  const std::string status = document.metadata.summary.indexed ? "indexed" : "complete";
  const std::string metadata =
      foundation::write_compact_json(foundation::write_json_value(document.metadata));
  SqlStatus done = statement->bind_all(
      document.document_id, project_id, document.display_name, document.private_path,
      document.media_type, format, static_cast<std::int64_t>(document.byte_length),
      document.content_digest, status, document.markdown, metadata, now_ms);
  if (done) done = statement->execute();
  if (!done) return std::unexpected(map_constraint(kEntity, done.error()));
  return {};
}

// Removes the copies a failed import moved, under the write lock, keeping any that a committed
// row names (another import of the same content may have committed it meanwhile).
void remove_moved_copies(const DataStore& store, const std::vector<fs::path>& moved) {
  if (moved.empty()) return;
  using Done = std::expected<void, NativeDataError>;
  (void)with_write_locked_connection(
      store,
      [&](Connection& connection) -> Done {
        for (const fs::path& copy : moved) {
          auto named = query_single_row(
              connection, "SELECT count(*) FROM project_documents WHERE private_path=?1",
              [](const Statement& row) { return row.column_i64(0); }, copy.string());
          if (!named || *named != 0) continue;
          std::error_code ignored;
          fs::remove(copy, ignored);
        }
        return {};
      },
      [](const AccessFailure& failure) -> Done { return std::unexpected(failure.error); });
}

}  // namespace

fs::path project_documents_folder(const DataStore& store) {
  return store.database_path().parent_path() / kProjectDocumentsFolder;
}

std::expected<fs::path, NativeDataError> project_document_storage_root(
    const DataStore& store, std::string_view project_id) {
  auto id = validate_entity_id(project_id, "project_", kEntity, "projectId");
  if (!id) return std::unexpected(std::move(id.error()));
  // The id names a folder of its own: a "/" would let it reach outside project-documents.
  if (id->find('/') != std::string::npos) {
    return std::unexpected(NativeDataError::field(kDataInvalidField, kEntity, "projectId",
                                                  "identifier must be one path component"));
  }
  if (!store.database_path().has_parent_path()) {
    return std::unexpected(
        NativeDataError::make(kProjectDocumentStoreUnavailable, "data root is unavailable"));
  }
  return project_documents_folder(store) / *id;
}

SqlResult<ProjectDocumentRecord> project_document_row(const Statement& row) {
  // Format and metadata first: a row whose metadata does not agree with its format is refused
  // before anything else is read.
  auto format_and_metadata = read_columns<std::string>(row, 4);
  if (!format_and_metadata) return std::unexpected(std::move(format_and_metadata.error()));
  auto metadata_text = read_columns<std::string>(row, 8);
  if (!metadata_text) return std::unexpected(std::move(metadata_text.error()));
  const std::string& format = std::get<0>(*format_and_metadata);
  auto json = foundation::read_json(std::get<0>(*metadata_text));
  if (!json) {
    return std::unexpected(sql_decode_error(
        NativeDataError::make("data_decode_failed", json.error().message)));
  }
  auto metadata = foundation::read_json_value<DocumentMetadata>(*json);
  if (!metadata) {
    return std::unexpected(sql_decode_error(
        NativeDataError::make("data_decode_failed", metadata.error().message)));
  }
  if (foundation::enum_text(metadata->summary.format) != format) {
    return std::unexpected(sql_decode_error(NativeDataError::corrupt(kEntity, "format")));
  }
  auto columns = read_columns<std::string, std::string, std::string, std::string>(row, 0);
  if (!columns) return std::unexpected(std::move(columns.error()));
  auto rest = read_columns<std::uint64_t, std::string, std::string>(row, 5);
  if (!rest) return std::unexpected(std::move(rest.error()));
  auto times = read_columns<std::int64_t, std::int64_t>(row, 9);
  if (!times) return std::unexpected(std::move(times.error()));
  ProjectDocumentRecord record;
  std::tie(record.document_id, record.project_id, record.display_name, record.media_type) =
      std::move(*columns);
  std::tie(record.byte_length, record.sha256, record.extraction_status) = std::move(*rest);
  std::tie(record.created_at_ms, record.updated_at_ms) = *times;
  const auto& summary = metadata->summary;
  record.format = summary.format;
  record.page_count = summary.page_count;
  record.sheet_count = summary.sheet_count;
  record.sheet_names = summary.sheet_names;
  record.table_count = summary.table_count;
  record.column_count = summary.column_count;
  record.row_count = summary.row_count;
  return record;
}

std::expected<ProjectDocumentList, NativeDataError> list_project_documents_in(
    Connection& connection, std::string_view project_id) {
  SqlResult<Statement> statement = connection.prepare(kListing);
  if (!statement) return std::unexpected(statement.error().storage());
  if (SqlStatus bound = statement->bind_all(project_id); !bound) {
    return std::unexpected(bound.error().storage());
  }
  return collect_rows(*statement, project_document_row);
}

std::expected<ProjectDocumentList, NativeDataError> list_project_documents(
    const DataStore& store, std::string_view project_id) {
  auto id = validate_entity_id(project_id, "project_", kEntity, "projectId");
  if (!id) return std::unexpected(std::move(id.error()));
  return with_connection(store, [&](Connection& connection) {
    return list_project_documents_in(connection, *id);
  });
}

std::expected<void, NativeDataError> insert_project_document_chunks(
    Connection& connection, std::string_view project_id,
    const std::vector<IndexedProjectDocumentChunk>& chunks, std::int64_t created_at_ms) {
  if (chunks.empty()) return {};
  auto statement = connection.prepare(
      "INSERT INTO project_document_chunks(chunk_id,project_id,document_id,chunk_ordinal,"
      "page_number,heading,content,content_sha256,lexical_terms_json,semantic_terms_json,"
      "created_at_ms) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11) "
      "ON CONFLICT(document_id,chunk_ordinal) DO UPDATE SET chunk_id=excluded.chunk_id,"
      "page_number=excluded.page_number,heading=excluded.heading,content=excluded.content,"
      "content_sha256=excluded.content_sha256,lexical_terms_json=excluded.lexical_terms_json,"
      "semantic_terms_json=excluded.semantic_terms_json,created_at_ms=excluded.created_at_ms "
      "RETURNING rowid");
  if (!statement) return std::unexpected(statement.error().storage());
  for (const IndexedProjectDocumentChunk& chunk : chunks) {
    const std::string lexical =
        foundation::write_compact_json(foundation::write_json_value(chunk.lexical_terms));
    const std::string semantic =
        foundation::write_compact_json(foundation::write_json_value(chunk.semantic_terms));
    if (SqlStatus reset = statement->reset(); !reset) {
      return std::unexpected(reset.error().storage());
    }
    SqlStatus done = statement->bind_all(
        chunk.chunk_id, project_id, chunk.document_id,
        static_cast<std::int64_t>(chunk.chunk_ordinal),
        static_cast<std::int64_t>(chunk.page_number), chunk.heading, chunk.content,
        chunk.content_sha256, lexical, semantic, created_at_ms);
    if (!done) return std::unexpected(map_constraint(kChunkEntity, done.error()));
    SqlResult<bool> stepped = statement->step();
    if (!stepped) return std::unexpected(map_constraint(kChunkEntity, stepped.error()));
    auto rowid = statement->column_i64(0);
    if (!rowid) return std::unexpected(rowid.error().storage());
    if (SqlStatus finished = statement->execute(); !finished) {
      return std::unexpected(finished.error().storage());
    }
    const ChunkIndexSource source{*rowid,
                                  project_id,
                                  chunk.document_id,
                                  chunk.chunk_id,
                                  chunk.content,
                                  chunk.content_sha256,
                                  lexical,
                                  semantic,
                                  chunk.lexical_terms.size(),
                                  execution::documents::qa::semantic_square_sum(chunk.semantic_terms)};
    if (auto indexed = index_project_document_chunk(connection, source); !indexed) {
      return std::unexpected(std::move(indexed.error()));
    }
  }
  return {};
}

ProjectDocumentImport insert_project_documents(const DataStore& store,
                                               std::string_view operation_id,
                                               std::string_view project_id,
                                               std::vector<PersistedAttachment> documents) {
  auto operation = validate_operation_id(operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  auto root = project_document_storage_root(store, project_id);
  if (!root) return std::unexpected(std::move(root.error()));
  const std::string project = root->filename().string();
  if (documents.empty() || documents.size() > kProjectDocumentBatchMax) {
    return std::unexpected(NativeDataError::field("project_document_count_invalid", kEntity,
                                                  "documents",
                                                  "project document batch size is invalid"));
  }
  for (const PersistedAttachment& staged : documents) {
    if (auto extracted = check_extracted(staged); !extracted) {
      return std::unexpected(std::move(extracted.error()));
    }
  }
  // No folder is made for a project that does not exist.
  auto exists = with_connection(store, [&](Connection& connection) {
    return require_exists(connection, "projects", "project_id", project, "project");
  });
  if (!exists) return std::unexpected(std::move(exists.error()));
  if (auto made = foundation::ensure_private_directory(*root); !made) {
    return std::unexpected(NativeDataError::storage(made.error().message));
  }
  std::error_code error;
  if (fs::symlink_status(*root, error).type() != fs::file_type::directory) {
    return std::unexpected(NativeDataError::make(
        kPrivateCopyInvalid, "the private project document is outside its project boundary"));
  }
  fs::permissions(*root, fs::perms::owner_all, error);
  if (error) return std::unexpected(file_failure("protecting the project folder failed", error));

  std::vector<PreparedDocument> prepared;
  std::vector<fs::path> moved;
  std::set<std::string> digests;
  foundation::Json content_digests = foundation::Json::array();
  for (PersistedAttachment& staged : documents) {
    const std::string& digest = staged.record.content_digest;
    if (!digests.insert(digest).second) {
      fs::remove(staged.private_path, error);
      continue;
    }
    PreparedDocument document;
    document.document_id = document_id_of(project, digest);
    const fs::path copy = *root / (document.document_id + ".blob");
    auto placed = place_private_copy(staged.private_path, copy, digest);
    if (!placed) return std::unexpected(std::move(placed.error()));
    if (*placed) moved.push_back(copy);
    document.metadata = std::move(*staged.document_metadata);
    document.markdown = std::move(*staged.extracted_text);
    document.chunks = execution::documents::qa::build_project_document_chunks(
        document.document_id, document.markdown, document.metadata);
    document.display_name = std::move(staged.record.display_name);
    document.private_path = foundation::to_utf8_lossy(copy.string());
    document.media_type = std::move(staged.record.media_type);
    document.content_digest = digest;
    document.byte_length = staged.record.byte_length;
    content_digests.push_back(digest);
    prepared.push_back(std::move(document));
  }

  const foundation::Json request = {{"projectId", project}, {"contentDigests", content_digests}};
  auto imported = mutate_existing<ProjectDocumentList>(
      store, *operation, "project.documents.import", "project", project, request,
      [&](const MutationContext& context) -> std::expected<ProjectDocumentList, NativeDataError> {
        Connection& connection = context.connection;
        if (auto found = require_exists(connection, "projects", "project_id", project, "project");
            !found) {
          return std::unexpected(std::move(found.error()));
        }
        for (const PreparedDocument& document : prepared) {
          if (auto inserted = insert_document(connection, project, document, context.now_ms);
              !inserted) {
            return std::unexpected(std::move(inserted.error()));
          }
          if (auto chunked = insert_project_document_chunks(connection, project, document.chunks,
                                                            context.now_ms);
              !chunked) {
            return std::unexpected(std::move(chunked.error()));
          }
        }
        if (auto touched =
                update_one(connection, "UPDATE projects SET updated_at_ms=?2 WHERE project_id=?1",
                           "project", project, context.now_ms);
            !touched) {
          return std::unexpected(std::move(touched.error()));
        }
        return list_project_documents_in(connection, project);
      });
  // After a postcondition failure the rows may stand committed and name these copies.
  if (!imported && imported.error().code != kDataPostconditionFailed) {
    remove_moved_copies(store, moved);
  }
  return imported;
}

std::expected<std::optional<MutationResult<ProjectDocumentList>>, NativeDataError>
replay_project_document_import(const DataStore& store, std::string_view operation_id) {
  auto operation = validate_operation_id(operation_id);
  if (!operation) return std::unexpected(std::move(operation.error()));
  return with_connection(store, [&](Connection& connection) {
    return replay_mutation<ProjectDocumentList>(connection, *operation);
  });
}

}  // namespace vask::data::store
