#include "execution/receipts/native_receipt.hpp"

#include <tuple>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_semantics.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::receipts {
namespace {

auto members_other_than_json(const NativeReceipt& r) {
  return std::tie(r.schema_version, r.receipt_id, r.turn_id, r.execution_id, r.capability_id,
                  r.native_executor_id, r.resource_resolver_id, r.effect_digest, r.decision_digest,
                  r.expectation_digest, r.evidence_digest, r.started_at_unix_ms,
                  r.finished_at_unix_ms, r.resolved_resource_summary, r.destination_summary,
                  r.retry_state, r.reasoning_route, r.content_model_provider_id,
                  r.content_model_id, r.router_model_id, r.status, r.failure_code,
                  r.failure_detail);
}

bool same_json(const std::optional<foundation::Json>& a, const std::optional<foundation::Json>& b) {
  return a.has_value() == b.has_value() && (!a || foundation::json_equal(*a, *b));
}

}  // namespace

bool operator==(const NativeReceipt& a, const NativeReceipt& b) {
  return members_other_than_json(a) == members_other_than_json(b) &&
         same_json(a.native_result, b.native_result) &&
         same_json(a.postcondition_evidence, b.postcondition_evidence);
}

foundation::Json receipt_json(const NativeReceipt& receipt) {
  return foundation::write_json_value(receipt);
}

std::string write_receipt_compact(const NativeReceipt& receipt) {
  return foundation::write_compact_json(receipt_json(receipt));
}

std::string write_receipt_pretty(const NativeReceipt& receipt, std::size_t indent_step,
                                 std::size_t depth) {
  return foundation::write_pretty_json(receipt_json(receipt), indent_step, depth);
}

void put_receipt_list(foundation::Json& object, std::string_view key,
                      std::span<const NativeReceipt> receipts) {
  foundation::Json list = foundation::Json::array();
  for (const NativeReceipt& receipt : receipts) list.push_back(receipt_json(receipt));
  object[std::string(key)] = std::move(list);
}

foundation::Result<NativeReceipt> read_receipt_text(std::string_view text) {
  const foundation::Result<foundation::Json> json = foundation::read_json(text);
  if (!json) return std::unexpected(json.error());
  return read_receipt_value(*json);
}

foundation::Result<NativeReceipt> read_receipt_bytes(std::span<const std::uint8_t> bytes) {
  return read_receipt_text(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

foundation::Result<NativeReceipt> read_receipt_value(const foundation::Json& json) {
  return foundation::read_json_value<NativeReceipt>(json);
}

std::string stored_receipt_digest(std::string_view stored_text) {
  return foundation::sha256_hex(stored_text);
}

}  // namespace vask::execution::receipts
