#include "turns/answers/structural_reductions.hpp"

#include <algorithm>
#include <string>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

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

}  // namespace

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
