#include "turns/pipeline/store_artifact_index.hpp"

#include <string>

#include "data/store/artifacts/artifact_projection.hpp"

namespace vask::turns::pipeline {

std::expected<void, data::NativeDataError> StoreArtifactIndex::project_verified_artifact_bound(
    const execution::receipts::NativeReceipt& receipt, std::string_view chat_session_id) {
  data::store::artifact_store::ArtifactReceipt facts{
      receipt.capability_id,
      receipt.receipt_id,
      receipt.status == execution::receipts::NativeReceiptStatus::success,
      receipt.native_result,
      receipt.postcondition_evidence,
      receipt.finished_at_unix_ms};
  auto projected = data::store::artifact_store::project_verified_artifact_bound(
      store_, facts, std::string(chat_session_id), std::nullopt);
  if (!projected) return std::unexpected(std::move(projected.error()));
  return {};
}

}  // namespace vask::turns::pipeline
