#include "data/store/artifacts/artifact_projection.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <limits>
#include <utility>

#include "data/store/artifacts/artifact_index.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::data::store::artifact_store {

namespace {

namespace fs = std::filesystem;
using foundation::Json;

constexpr std::string_view kEntity = "artifact";
constexpr std::string_view kInvalid = "artifact_receipt_invalid";
constexpr std::string_view kUnverified = "artifact_receipt_unverified";

constexpr std::array<std::string_view, 2> kDeliverableCapabilities = {
    "deliverables.export_executive_docx", "deliverables.export_financial_xlsx"};
constexpr std::array<std::string_view, 2> kArtifactToolCapabilities = {"artifacts.create",
                                                                       "artifacts.export"};

std::unexpected<NativeDataError> invalid(std::string_view diagnostic) {
  return std::unexpected(NativeDataError::make(kInvalid, diagnostic));
}

bool contains(const auto& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// The checked facts of a receipt, ready to be written.
struct Projection {
  std::string artifact_id;
  std::string path;
  std::string digest;
  std::uint64_t byte_count = 0;
  std::string display_name;
  std::string kind;
  std::int64_t time_ms = 0;
};

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string truncated_id(std::string_view seed) {
  return "artifact_" + foundation::sha256_hex(seed).substr(0, 32);
}

std::expected<Projection, NativeDataError> checked_projection(const ArtifactReceipt& receipt) {
  if (!receipt.succeeded) {
    return std::unexpected(NativeDataError::make(
        kUnverified, "only successful native receipts can enter the artifact index"));
  }
  if (!receipt.native_result) return invalid("successful artifact receipt has no native result");
  if (!receipt.postcondition_evidence) {
    return invalid("successful artifact receipt has no postcondition evidence");
  }
  const Json& result = *receipt.native_result;
  const Json& evidence = *receipt.postcondition_evidence;
  const auto verified = evidence.is_object() ? evidence.find("verified") : evidence.end();
  if (!evidence.is_object() || verified == evidence.end() || *verified != Json(true)) {
    return std::unexpected(
        NativeDataError::make(kUnverified, "artifact postcondition was not verified"));
  }
  Projection projection;
  auto path = required_string(result, "canonicalPath");
  if (!path) return std::unexpected(std::move(path.error()));
  projection.path = std::move(*path);
  auto digest = required_digest(result, "contentSha256");
  if (!digest) return std::unexpected(std::move(digest.error()));
  projection.digest = std::move(*digest);

  const auto count = result.is_object() ? result.find("byteCount") : result.end();
  if (count == result.end() || !count->is_number_integer() ||
      (!count->is_number_unsigned() && count->get<std::int64_t>() < 0)) {
    return invalid("artifact byte count is missing");
  }
  projection.byte_count = count->get<std::uint64_t>();
  if (projection.byte_count > kProductIndexByteBound) {
    return invalid("artifact exceeds the product index byte bound");
  }
  const auto observed = evidence.find("observed");
  if (observed == evidence.end() || !observed->is_object()) {
    return invalid("artifact evidence is missing");
  }
  const auto matches = [&](std::string_view key, const Json& expected) {
    const auto found = observed->find(key);
    return found != observed->end() && found->type() == expected.type() && *found == expected;
  };
  const auto observed_count = observed->find("byteCount");
  const bool count_matches =
      observed_count != observed->end() && observed_count->is_number_integer() &&
      (observed_count->is_number_unsigned() || observed_count->get<std::int64_t>() >= 0) &&
      observed_count->get<std::uint64_t>() == projection.byte_count;
  if (!matches("canonicalPath", Json(projection.path)) ||
      !matches("contentSha256", Json(projection.digest)) || !count_matches ||
      !matches("regularFile", Json(true))) {
    return invalid("artifact result and postcondition evidence do not match");
  }
  const fs::path file(projection.path);
  const std::string name = file.filename().string();
  if (!file.is_absolute() || name.empty() || name == "." || name == "..") {
    return invalid("artifact path is not canonical");
  }
  if (!foundation::is_valid_utf8(name)) return invalid("artifact display name is invalid");
  projection.display_name = name;

  const auto format = result.find("format");
  if (format != result.end() && format->is_string()) {
    projection.kind = format->get<std::string>();
  } else {
    const std::string extension = file.extension().string();
    projection.kind = extension.size() > 1 && foundation::is_valid_utf8(extension)
                          ? extension.substr(1)
                          : std::string("file");
  }
  projection.kind = ascii_lower(std::move(projection.kind));

  if (contains(kDeliverableCapabilities, receipt.capability_id)) {
    auto reported = required_string(result, "artifactId");
    if (!reported) return std::unexpected(std::move(reported.error()));
    // The id the deliverable writers give a file: its path and digest.
    if (*reported != truncated_id("deliverable:" + projection.path + ":" + projection.digest)) {
      return invalid("deliverable artifact identity does not match its verified output");
    }
    auto checked = validate_entity_id(*reported, "artifact_", kEntity, "artifactId");
    if (!checked) return std::unexpected(std::move(checked.error()));
    projection.artifact_id = std::move(*checked);
  } else {
    projection.artifact_id = truncated_id(receipt.receipt_id + ":" + projection.path);
  }
  projection.time_ms = static_cast<std::int64_t>(std::min<std::uint64_t>(
      receipt.finished_at_unix_ms,
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  return projection;
}

std::expected<ArtifactRecord, NativeDataError> write_projection(
    Connection& connection, const Projection& projection,
    const std::optional<std::string>& session, const std::optional<std::string>& explicit_project) {
  auto transaction = Transaction::begin(connection);
  if (!transaction) return std::unexpected(transaction.error().storage());
  std::optional<std::string> project = explicit_project;
  if (session) {
    auto owner = query_single_row(
        connection, "SELECT project_id FROM chat_sessions WHERE session_id=?1",
        [](const Statement& row) { return row.column_optional_text(0); }, *session);
    if (!owner) {
      if (owner.error().kind == SqlErrorKind::no_row) {
        return std::unexpected(NativeDataError::not_found("chat_session"));
      }
      return std::unexpected(owner.error().storage());
    }
    project = std::move(*owner);
  } else if (project) {
    auto found = require_exists(connection, "projects", "project_id", *project, "project");
    if (!found) return std::unexpected(std::move(found.error()));
  }
  auto inserted = execute_counted(connection,
                      "INSERT OR IGNORE INTO artifacts(artifact_id,project_id,session_id,kind,"
                      "display_name,canonical_path,byte_length,sha256,verification_state,"
                      "created_at_ms,verified_at_ms) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,'verified',?9,?9)",
                      projection.artifact_id, project, session, projection.kind,
                      projection.display_name, projection.path,
                      static_cast<std::int64_t>(projection.byte_count), projection.digest,
                      projection.time_ms);
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  if (session) {
    auto linked = execute_counted(connection,
                      "INSERT OR IGNORE INTO chat_artifacts(session_id,artifact_id,linked_at_ms) "
                      "VALUES(?1,?2,?3)",
                      *session, projection.artifact_id, projection.time_ms);
    if (!linked) return std::unexpected(std::move(linked.error()));
  }
  auto stored = select_artifact(connection, projection.artifact_id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (stored->project_id != project || stored->kind != projection.kind ||
      stored->display_name != projection.display_name ||
      stored->canonical_path != projection.path ||
      stored->byte_length != projection.byte_count || stored->sha256 != projection.digest) {
    return std::unexpected(NativeDataError::make(
        "artifact_projection_conflict",
        "artifact receipt is already bound to different verified evidence"));
  }
  if (auto committed = transaction->commit(); !committed) {
    return std::unexpected(committed.error().storage());
  }
  if (session) stored->session_id = session;
  return std::move(*stored);
}

}  // namespace

std::expected<std::string, NativeDataError> required_string(const Json& result,
                                                            std::string_view key) {
  const auto found = result.is_object() ? result.find(key) : result.end();
  if (found == result.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) {
    return invalid("artifact result field is missing");
  }
  return found->get<std::string>();
}

std::expected<std::string, NativeDataError> required_digest(const Json& result,
                                                            std::string_view key) {
  auto digest = required_string(result, key);
  if (!digest) return digest;
  if (!foundation::is_hex_digest_either_case(*digest)) {
    return invalid("artifact result digest is invalid");
  }
  return digest;
}

std::expected<std::optional<ArtifactRecord>, NativeDataError> project_verified_artifact_bound(
    const DataStore& store, const ArtifactReceipt& receipt,
    const std::optional<std::string>& session_id, const std::optional<std::string>& project_id) {
  if (!contains(kDeliverableCapabilities, receipt.capability_id) &&
      !contains(kArtifactToolCapabilities, receipt.capability_id)) {
    return std::nullopt;
  }
  auto projection = checked_projection(receipt);
  if (!projection) return std::unexpected(std::move(projection.error()));
  std::optional<std::string> session;
  std::optional<std::string> project;
  if (session_id) {
    auto checked = validate_entity_id(*session_id, "chat_", kEntity, "sessionId");
    if (!checked) return std::unexpected(std::move(checked.error()));
    session = std::move(*checked);
  }
  if (project_id) {
    auto checked = validate_entity_id(*project_id, "project_", kEntity, "projectId");
    if (!checked) return std::unexpected(std::move(checked.error()));
    project = std::move(*checked);
  }
  if (session && project) {
    return invalid("artifact projection cannot bind both a chat and an explicit project");
  }
  using Projected = std::expected<std::optional<ArtifactRecord>, NativeDataError>;
  return with_write_locked_connection(
      store,
      [&](Connection& connection) -> Projected {
        auto record = write_projection(connection, *projection, session, project);
        if (!record) return std::unexpected(std::move(record.error()));
        return std::optional<ArtifactRecord>(std::move(*record));
      },
      [](const AccessFailure& failure) -> Projected { return std::unexpected(failure.error); });
}

}  // namespace vask::data::store::artifact_store
