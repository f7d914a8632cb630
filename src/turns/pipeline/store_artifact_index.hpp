// The turn's index of verified artifacts, kept by the store: every successful receipt of an
// artifact-producing capability enters the artifact index bound to the turn's chat.
#pragma once

#include <expected>
#include <string_view>

#include "data/native_data_error.hpp"
#include "data/store/data_store.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "turns/answers/native_result_projection.hpp"

namespace vask::turns::pipeline {

class StoreArtifactIndex final : public answers::VerifiedArtifactIndex {
 public:
  // Requires: `store` outlives the index.
  explicit StoreArtifactIndex(const data::store::DataStore& store) : store_(store) {}

  // Indexes the receipt's file for `chat_session_id`; nothing for other capabilities.
  // Errors: the store's projection errors ("artifact_receipt_*", "artifact_projection_conflict",
  // "data_not_found" for "chat_session", ...).
  std::expected<void, data::NativeDataError> project_verified_artifact_bound(
      const execution::receipts::NativeReceipt& receipt,
      std::string_view chat_session_id) override;

 private:
  const data::store::DataStore& store_;
};

}  // namespace vask::turns::pipeline
