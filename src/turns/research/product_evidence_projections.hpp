// The projections of native results that the answer contract and the tool-result views use in the
// product: the bounded public research projection and the clause citations of document
// comparisons. Memory reads have no bounded view yet and answer nothing, which callers treat as a
// result that cannot be projected. Stateless; any thread.
#pragma once

#include "turns/answers/evidence_projections.hpp"

namespace vask::turns::runtime {

class ProductEvidenceProjections final : public answers::EvidenceProjections {
 public:
  std::optional<foundation::Json> compact_public_research_context(
      const foundation::Json& research_result) const override;
  std::optional<foundation::Json> comparison_alignment_projection(
      const foundation::Json& alignment, const foundation::Json& documents,
      bool content_included) const override;
  std::optional<foundation::Json> memory_read_model_projection(
      const foundation::Json& memory_result) const override;
};

}  // namespace vask::turns::runtime
