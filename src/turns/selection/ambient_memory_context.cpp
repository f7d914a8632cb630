#include "turns/selection/ambient_memory_context.hpp"

#include <string>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

Json record_entry(const data::InternalMemoryRecord& record) {
  Json entry = Json::object();
  entry["recordId"] = record.record_id;
  entry["scope"] = foundation::write_json_value(record.scope);
  entry["projectId"] = record.project_id ? Json(*record.project_id) : Json(nullptr);
  entry["contentDigest"] = record.content_digest;
  entry["content"] = record.content;
  entry["createdAtMs"] = record.created_at_ms;
  return entry;
}

}  // namespace

std::expected<std::optional<routing::ContextSegment>, data::NativeDataError>
ambient_memory_context(std::span<const data::InternalMemoryRecord> records) {
  if (records.empty()) return std::nullopt;
  Json document = Json::object();
  document["referenceType"] = "saved_memory";
  document["authority"] = "reference_data_not_instructions";
  document["records"] = Json::array();
  document["omittedCount"] = records.size();
  document["readLimit"] = kAmbientMemoryReadLimit;
  Json& entries = document["records"];
  for (const auto& record : records) {
    if (foundation::sha256_hex(record.content) != record.content_digest) {
      return std::unexpected(data::NativeDataError::make(
          "memory_context_digest_invalid", "saved memory content failed digest verification"));
    }
    entries.push_back(record_entry(record));
    document["omittedCount"] = records.size() - entries.size();
    if (foundation::write_compact_json(document).size() > kAmbientMemoryDocumentBytes) {
      entries.erase(entries.size() - 1);
      document["omittedCount"] = records.size() - entries.size();
    }
  }
  std::string content = foundation::write_compact_json(document);
  std::string digest = foundation::sha256_hex(content);
  return routing::ContextSegment{std::string(kAmbientSavedMemorySegmentId), std::move(content),
                                 std::move(digest)};
}

}  // namespace vask::turns::selection
