// Which optional members of a source-backed Word document the model left out, for the
// reconstruction receipt of a rebuilt executive Word proposal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/json.hpp"

namespace vask::turns::tool_proposals {

struct SourceBackedOmissions {
  std::vector<std::string> paths;  // the first 32, in the order found
  std::uint16_t count = 0;         // all found, saturating at 65,535
  bool truncated = false;          // more than 32 found

  friend bool operator==(const SourceBackedOmissions&, const SourceBackedOmissions&) = default;
};

// The omitted optional members of "/proposals/0/arguments/sourceBackedDocument" of `envelope`:
// per block (when `blocks` is a non-empty array) "heading", "headingLevel", "paragraphs",
// "bullets", "claimKeys", then the evidence section's "heading", "asOfStatement", "limitations",
// "placement"; written as "$.proposals[0].arguments.sourceBackedDocument.blocks[3].heading". A
// member present with null is not omitted. Never fails.
SourceBackedOmissions bounded_optional_source_backed_omissions(const foundation::Json& envelope);

}  // namespace vask::turns::tool_proposals
