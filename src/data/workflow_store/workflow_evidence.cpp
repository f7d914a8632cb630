#include "data/workflow_store/workflow_evidence.hpp"

#include <limits>
#include <optional>
#include <tuple>
#include <vector>

#include "data/store/journal/accessors.hpp"
#include "data/store/journal/normalization.hpp"
#include "data/store/sql/row_columns.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "execution/effects/effect_descriptor.hpp"
#include "execution/postconditions/receipt_integrity.hpp"
#include "execution/receipts/native_receipt.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"

namespace vask::data::store::workflow_store {
namespace {

constexpr std::string_view kMissing = "activity_evidence_missing";
constexpr std::string_view kInvalid = "activity_evidence_invalid";

using StepEvidence = std::tuple<std::string, std::optional<std::string>, std::optional<std::string>,
                                std::optional<std::string>, std::optional<std::string>>;

NativeDataError unbound_receipt() {
  return NativeDataError::make(kInvalid, "verified workflow step has a non-success receipt");
}

// Whether `receipt` is bound to the step's stored effect.
std::expected<void, NativeDataError> check_binding(const execution::receipts::NativeReceipt& receipt,
                                                   std::string_view effect_digest,
                                                   const std::optional<std::string>& effect_json) {
  if (!receipt.expectation_digest) {
    if (receipt.effect_digest != effect_digest) return std::unexpected(unbound_receipt());
    return {};
  }
  if (!effect_json) return std::unexpected(unbound_receipt());
  auto json = foundation::read_json(*effect_json);
  if (!json) return std::unexpected(unbound_receipt());
  auto effect = foundation::read_json_value<execution::effects::EffectDescriptorV0>(*json);
  if (!effect) return std::unexpected(unbound_receipt());
  auto stored_digest = effect->digest();
  auto binding = effect->semantic_binding_digest(*receipt.expectation_digest);
  if (!stored_digest || *stored_digest != effect_digest || !binding ||
      *binding != receipt.effect_digest) {
    return std::unexpected(unbound_receipt());
  }
  auto integrity =
      execution::postconditions::validate_semantic_integrity(receipt, *receipt.expectation_digest);
  if (!integrity) {
    return std::unexpected(
        NativeDataError::make("activity_postcondition_evidence_invalid", integrity.error()));
  }
  return {};
}

}  // namespace

std::expected<WorkflowEvidence, NativeDataError> validated_workflow_evidence_with_connection(
    Connection& connection, std::string_view instance_id) {
  auto statement = prepare_bound(connection,
                                 "SELECT state,effect_digest,effect_json,receipt_json,"
                                 "receipt_digest FROM workflow_step_runs WHERE instance_id=?1 "
                                 "ORDER BY ordinal",
                                 instance_id);
  if (!statement) return std::unexpected(statement.error().storage());
  auto steps = collect_rows(*statement, [](const Statement& row) {
    return read_columns<std::string, std::optional<std::string>, std::optional<std::string>,
                        std::optional<std::string>, std::optional<std::string>>(row);
  });
  if (!steps) return std::unexpected(std::move(steps.error()));
  if (steps->empty()) {
    return std::unexpected(NativeDataError::make(kMissing, "completed workflow has no persisted steps"));
  }
  if (steps->size() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(
        NativeDataError::make(kInvalid, "workflow receipt count exceeds the projection limit"));
  }
  std::string material;
  for (const StepEvidence& step : *steps) {
    const auto& [state, effect_digest, effect_json, receipt_json, receipt_digest] = step;
    if (!effect_digest) {
      return std::unexpected(NativeDataError::make(
          kMissing, "completed workflow step has no persisted effect digest"));
    }
    if (!receipt_json) {
      return std::unexpected(
          NativeDataError::make(kMissing, "completed workflow step has no native receipt"));
    }
    if (!receipt_digest) {
      return std::unexpected(
          NativeDataError::make(kMissing, "completed workflow step has no receipt digest"));
    }
    if (state != "verified" || foundation::sha256_hex(*receipt_json) != *receipt_digest) {
      return std::unexpected(
          NativeDataError::make(kInvalid, "completed workflow step receipt did not verify"));
    }
    auto receipt = execution::receipts::read_receipt_text(*receipt_json);
    if (!receipt) return std::unexpected(NativeDataError::corrupt("workflow_step", "receipt"));
    if (receipt->status != execution::receipts::NativeReceiptStatus::success) {
      return std::unexpected(unbound_receipt());
    }
    if (auto bound = check_binding(*receipt, *effect_digest, effect_json); !bound) {
      return std::unexpected(std::move(bound.error()));
    }
    material += *receipt_digest;
    material.push_back('\0');
  }
  return WorkflowEvidence{static_cast<std::uint32_t>(steps->size()),
                          foundation::sha256_hex(material)};
}

std::expected<WorkflowEvidence, NativeDataError> validated_workflow_evidence(
    const WorkflowStore& store, std::string_view instance_id) {
  return with_connection(store.data(), [&](Connection& connection) {
    return validated_workflow_evidence_with_connection(connection, instance_id);
  });
}

}  // namespace vask::data::store::workflow_store
