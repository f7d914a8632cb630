// The user-visible account of what native code reshaped in a model's tool arguments: structural
// reductions derived from the turn's reconstruction receipts.
#pragma once

#include <span>
#include <vector>

#include "turns/structural_reduction.hpp"
#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"

namespace vask::turns::answers {

// Per receipt whose effect became eligible, in order: a "repositioned" reduction (the moves'
// destination paths) and then an "omitted" one (the omitted paths), each left out when it has no
// path. Each is named by SHA-256 of (receipt digest NUL kind); a name already listed is not
// listed again, so a repeated receipt counts once.
std::vector<StructuralReductionV1> structural_reductions_from_receipts(
    std::span<const tool_proposals::SchemaProjectionReconstructionReceiptV2> receipts);

}  // namespace vask::turns::answers
