#include "internal_memory/runtime/memory_projections.hpp"

#include <cstdint>
#include <utility>

#include "data/memory_records.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::internal_memory::runtime {

namespace {

using foundation::Json;

Json delivered_record(const data::InternalMemoryRecord& record, std::string_view content) {
  Json entry = Json::object();
  entry["recordId"] = record.record_id;
  entry["scope"] = std::string(foundation::enum_text(record.scope));
  entry["projectId"] = record.project_id ? Json(*record.project_id) : Json();
  entry["content"] = std::string(content);
  entry["createdAtMs"] = record.created_at_ms;
  entry["sourceContentDigest"] = record.content_digest;
  entry["sourceContentBytes"] = record.content.size();
  entry["contentTruncated"] = content.size() < record.content.size();
  return entry;
}

// Cuts or drops the last record of result.records by `excess` bytes and restates the counts.
// False when the message does not have the shape to shrink.
bool shrink_last_record(Json& message, std::size_t excess) {
  if (!message.is_object() || !message.contains("result")) return false;
  Json& result = message["result"];
  if (!result.is_object() || !result.contains("records")) return false;
  Json& records = result["records"];
  if (!records.is_array() || records.empty()) return false;
  Json& last = records.back();
  if (!last.is_object() || !last.contains("content") || !last["content"].is_string()) return false;
  const std::string content = last["content"].get<std::string>();
  const std::string_view cut =
      excess >= content.size() ? std::string_view()
                               : foundation::cut_to_byte_limit(content, content.size() - excess);
  if (cut.empty()) {
    records.erase(records.size() - 1);
  } else {
    last["content"] = std::string(cut);
    last["contentTruncated"] = true;
  }
  if (!result.contains("recordCount") || !result["recordCount"].is_number_integer()) return false;
  const std::int64_t record_count = result["recordCount"].get<std::int64_t>();
  if (record_count < 0) return false;
  std::uint64_t delivered_bytes = 0;
  for (const Json& record : records) {
    if (record.is_object() && record.contains("content") && record["content"].is_string()) {
      delivered_bytes += record["content"].get_ref<const std::string&>().size();
    }
  }
  const auto left = static_cast<std::int64_t>(records.size());
  result["deliveredRecordCount"] = records.size();
  result["omittedRecordCount"] = record_count > left ? record_count - left : 0;
  result["deliveredContentBytes"] = delivered_bytes;
  result["truncated"] = true;
  return true;
}

}  // namespace

std::optional<Json> memory_read_model_projection(const Json& read_result) {
  auto read = foundation::read_json_value<data::MemoryReadResult>(read_result);
  if (!read) return std::nullopt;
  std::size_t budget = kMemoryProjectionContentBudget;
  bool cut_any = false;
  Json records = Json::array();
  for (const data::InternalMemoryRecord& record : read->records) {
    if (budget == 0) break;
    const std::string_view content = foundation::cut_to_byte_limit(record.content, budget);
    if (content.empty() && !record.content.empty()) break;
    records.push_back(delivered_record(record, content));
    budget -= content.size();
    if (content.size() < record.content.size()) {
      cut_any = true;
      break;
    }
  }
  Json projection = Json::object();
  projection["recordCount"] = read->records.size();
  projection["recordCountScope"] = "returned_read_records";
  projection["truncationScope"] = "delivery_projection";
  projection["deliveredRecordCount"] = records.size();
  projection["omittedRecordCount"] = read->records.size() - records.size();
  projection["truncated"] = cut_any || records.size() < read->records.size();
  projection["deliveredContentBytes"] = kMemoryProjectionContentBudget - budget;
  projection["maxContentBytes"] = kMemoryProjectionContentBudget;
  projection["resultDigest"] = read->result_digest;
  projection["resultDigestScope"] = "full_verified_read_result";
  projection["records"] = std::move(records);
  return projection;
}

std::optional<std::string> bounded_memory_tool_message(std::string_view message,
                                                       std::size_t budget) {
  auto parsed = foundation::read_json(message);
  if (!parsed) return std::nullopt;
  Json value = std::move(*parsed);
  for (;;) {
    std::string text = foundation::write_compact_json(value);
    if (text.size() <= budget) return text;
    if (!shrink_last_record(value, text.size() - budget)) return std::nullopt;
  }
}

}  // namespace vask::internal_memory::runtime
