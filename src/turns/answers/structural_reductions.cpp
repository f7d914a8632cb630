#include "turns/answers/structural_reductions.hpp"

#include <algorithm>
#include <string>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "execution/postconditions/receipt_integrity.hpp"

namespace vask::turns::answers {
namespace {

using tool_proposals::SchemaProjectionReconstructionReceiptV2;

std::string receipt_digest(const SchemaProjectionReconstructionReceiptV2& receipt) {
  try {
    return foundation::sha256_hex(
        foundation::write_compact_json(foundation::write_json_value(receipt)));
  } catch (...) {
    return foundation::sha256_hex("invalid_structural_reduction_receipt");
  }
}

constexpr std::size_t kMaxEnvelopeDepth = 8;
constexpr std::size_t kMaxPersistedReceipts = 64;

ContractCheck collect_envelopes(const foundation::Json& value, std::size_t depth,
                                std::vector<const foundation::Json*>& found) {
  if (depth > kMaxEnvelopeDepth) {
    return std::unexpected(std::string("structural receipt envelope nesting exceeds its bound"));
  }
  if (!value.is_object()) return {};
  if (auto it = value.find("structuralNormalizationReceipts"); it != value.end()) {
    found.push_back(&*it);
  }
  for (const char* member : {"finalResponse", "toolProposal", "priorPlanning"}) {
    if (auto it = value.find(member); it != value.end()) {
      if (auto nested = collect_envelopes(*it, depth + 1, found); !nested) return nested;
    }
  }
  return {};
}

// The persisted envelope: exactly the two members, the receipts read with their own reader.
struct PersistedStructuralNormalizationReceiptsV1 {
  std::uint16_t schema_version = 1;
  std::vector<SchemaProjectionReconstructionReceiptV2> receipts;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = PersistedStructuralNormalizationReceiptsV1;
    return closed_record("PersistedStructuralNormalizationReceiptsV1",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::receipts, "receipts"));
  }
};

}  // namespace

ContractCheck validate_structural_reductions_for_replay(
    const std::vector<StructuralReductionV1>& reductions,
    const std::optional<ContentModelReceipt>& content_model_receipt,
    const std::vector<execution::receipts::NativeReceipt>& native_receipts) {
  for (const StructuralReductionV1& reduction : reductions) {
    if (auto valid = reduction.validate(); !valid) return valid;
  }
  std::vector<SchemaProjectionReconstructionReceiptV2> receipts;
  if (content_model_receipt) {
    std::vector<const foundation::Json*> envelopes;
    if (auto collected = collect_envelopes(content_model_receipt->receipt, 0, envelopes);
        !collected) {
      return collected;
    }
    if (envelopes.size() > 1) {
      return std::unexpected(std::string("multiple structural receipt envelopes are persisted"));
    }
    if (envelopes.size() == 1) {
      auto envelope =
          foundation::read_json_value<PersistedStructuralNormalizationReceiptsV1>(*envelopes[0]);
      if (!envelope) return std::unexpected(std::string("structural receipt envelope is invalid"));
      if (envelope->schema_version != 1 || envelope->receipts.size() > kMaxPersistedReceipts) {
        return std::unexpected(
            std::string("structural receipt envelope is unsupported or unbounded"));
      }
      if (!std::ranges::all_of(envelope->receipts, &SchemaProjectionReconstructionReceiptV2::validate)) {
        return std::unexpected(std::string("structural reconstruction receipt is invalid"));
      }
      receipts = std::move(envelope->receipts);
    }
  }
  if (structural_reductions_from_receipts(receipts) != reductions) {
    return std::unexpected(
        std::string("structural reductions do not match their persisted reconstruction receipts"));
  }
  for (const StructuralReductionV1& reduction : reductions) {
    const bool bound = std::ranges::any_of(native_receipts, [&](const auto& receipt) {
      return receipt.capability_id == reduction.capability_id && receipt.expectation_digest &&
             execution::postconditions::validate_semantic_integrity(receipt,
                                                                    *receipt.expectation_digest)
                 .has_value();
    });
    if (!bound) {
      return std::unexpected(
          std::string("structural reduction is not bound to a verified native effect"));
    }
  }
  return {};
}

std::vector<StructuralReductionV1> structural_reductions_from_receipts(
    std::span<const SchemaProjectionReconstructionReceiptV2> receipts) {
  std::vector<StructuralReductionV1> reductions;
  for (const SchemaProjectionReconstructionReceiptV2& receipt : receipts) {
    if (!receipt.effect_became_eligible) continue;
    const std::string digest = receipt_digest(receipt);

    StructuralReductionV1 repositioned;
    repositioned.kind = StructuralReductionKindV1::repositioned;
    for (const auto& move : receipt.schema_moves) {
      repositioned.affected_schema_paths.push_back(move.destination_schema_path);
    }
    repositioned.affected_path_count = receipt.move_count;
    repositioned.paths_truncated = receipt.schema_paths_truncated;

    StructuralReductionV1 omitted;
    omitted.kind = StructuralReductionKindV1::omitted;
    omitted.affected_schema_paths = receipt.omitted_schema_paths;
    omitted.affected_path_count = static_cast<std::uint16_t>(std::min<std::size_t>(
        std::max<std::size_t>(receipt.omitted_schema_path_count,
                              receipt.omitted_schema_paths.size()),
        65535));
    omitted.paths_truncated = receipt.omitted_schema_paths_truncated;

    for (StructuralReductionV1* candidate : {&repositioned, &omitted}) {
      if (candidate->affected_schema_paths.empty()) continue;
      std::string named = digest;
      named.push_back('\0');
      named.append(candidate->kind == StructuralReductionKindV1::omitted ? "omitted"
                                                                          : "repositioned");
      candidate->receipt_sha256 = foundation::sha256_hex(named);
      const bool listed = std::ranges::any_of(reductions, [&](const StructuralReductionV1& held) {
        return held.receipt_sha256 == candidate->receipt_sha256;
      });
      if (listed) continue;
      candidate->capability_id = receipt.capability_id;
      reductions.push_back(std::move(*candidate));
    }
  }
  return reductions;
}

}  // namespace vask::turns::answers
