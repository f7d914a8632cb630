// Receipts and journal files for the effect journal tests: a small failed receipt whose pretty
// form the golden text spells out, and a verified receipt that passes the integrity check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "execution/idempotency/effect_journal_file.hpp"
#include "execution/postconditions/postcondition_fixture.hpp"
#include "execution/receipts/native_receipt.hpp"

namespace vask::execution::idempotency::test {

using receipts::NativeReceipt;

// The digests the journal tests reserve with.
inline const std::string kEffect(64, 'e');
inline const std::string kExpectation(postconditions::test::kExpectationDigest);

inline NativeReceipt failed_receipt() {
  NativeReceipt receipt;
  receipt.receipt_id = "receipt-1";
  receipt.turn_id = "turn-1";
  receipt.execution_id = "exec-1";
  receipt.capability_id = "test.cap";
  receipt.effect_digest = "e1";
  receipt.decision_digest = "d1";
  receipt.started_at_unix_ms = 5;
  receipt.finished_at_unix_ms = 7;
  receipt.destination_summary = {"note:1"};
  receipt.retry_state = "executor_failed";
  receipt.router_model_id = "router-1";
  receipt.status = receipts::NativeReceiptStatus::failed;
  receipt.failure_code = "boom";
  receipt.failure_detail = "said \"no\"";
  return receipt;
}

// A success receipt bound to the runtime-status expectations, with passed evidence and its digest.
inline NativeReceipt verified_receipt(const std::string& effect_digest) {
  namespace pc = postconditions::test;
  NativeReceipt receipt = failed_receipt();
  receipt.effect_digest = effect_digest;
  receipt.decision_digest = std::string(64, 'd');
  receipt.expectation_digest = std::string(pc::kExpectationDigest);
  receipt.evidence_digest = std::string(pc::kPassedEvidenceDigest);
  receipt.postcondition_evidence = pc::evidence_of(true).value().to_json_value();
  receipt.retry_state = "first_execution";
  receipt.status = receipts::NativeReceiptStatus::success;
  receipt.failure_code.reset();
  receipt.failure_detail.reset();
  return receipt;
}

// A verified receipt of `capability_id` finished at `finished_at`, whose result holds `text`.
inline NativeReceipt receipt_with_text(std::string capability_id, const std::string& text,
                                       std::uint64_t finished_at) {
  NativeReceipt receipt = verified_receipt(std::string(64, 'e'));
  receipt.capability_id = std::move(capability_id);
  receipt.finished_at_unix_ms = finished_at;
  receipt.native_result = foundation::Json{{"canonicalPath", "/home/u/notes.txt"},
                                           {"text", text},
                                           {"contentSha256", std::string(64, 'c')},
                                           {"byteCount", text.size()},
                                           {"truncated", false}};
  return receipt;
}

inline EffectJournalRecord journal_record(std::string key, std::string effect_digest,
                                          std::optional<std::string> expectation_digest,
                                          EffectJournalState state,
                                          std::optional<NativeReceipt> receipt) {
  return {std::move(effect_digest), std::move(expectation_digest), std::move(key), state,
          std::move(receipt)};
}

inline std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace vask::execution::idempotency::test
