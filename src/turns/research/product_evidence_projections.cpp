#include "turns/research/product_evidence_projections.hpp"

#include "internal_memory/runtime/memory_projections.hpp"
#include "turns/research/comparison_alignment_projection.hpp"
#include "turns/research/public_research_projection.hpp"

namespace vask::turns::runtime {

std::optional<foundation::Json> ProductEvidenceProjections::compact_public_research_context(
    const foundation::Json& research_result) const {
  return runtime::compact_public_research_context(research_result);
}

std::optional<foundation::Json> ProductEvidenceProjections::comparison_alignment_projection(
    const foundation::Json& alignment, const foundation::Json& documents,
    bool content_included) const {
  return runtime::comparison_alignment_projection(alignment, documents, content_included);
}

std::optional<foundation::Json> ProductEvidenceProjections::memory_read_model_projection(
    const foundation::Json& memory_result) const {
  return internal_memory::runtime::memory_read_model_projection(memory_result);
}

}  // namespace vask::turns::runtime
