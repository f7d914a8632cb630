// Projections of native results that other subsystems own (research evidence, internal memory),
// called by the answer contract and the tool-result views. Until those subsystems are built,
// UnavailableEvidenceProjections answers every call with "nothing", which each caller treats as a
// result that cannot be projected (its unavailable form, or the item left out and counted).
#pragma once

#include <optional>

#include "foundation/json.hpp"

namespace vask::turns::answers {

class EvidenceProjections {
 public:
  virtual ~EvidenceProjections() = default;

  // The compact public-research context of a successful `web.public.research` native result, or
  // nothing when the result lacks its evidence, coverage or citations, or does not fit its budget.
  virtual std::optional<foundation::Json> compact_public_research_context(
      const foundation::Json& research_result) const = 0;

  // One clause citation {alignmentId, title, contentIncluded, cells} of a document comparison.
  virtual std::optional<foundation::Json> comparison_alignment_projection(
      const foundation::Json& alignment, const foundation::Json& documents,
      bool content_included) const = 0;

  // The bounded view of an internal memory read, or nothing when it does not fit its limits.
  virtual std::optional<foundation::Json> memory_read_model_projection(
      const foundation::Json& memory_result) const = 0;
};

class UnavailableEvidenceProjections final : public EvidenceProjections {
 public:
  std::optional<foundation::Json> compact_public_research_context(
      const foundation::Json&) const override {
    return std::nullopt;
  }
  std::optional<foundation::Json> comparison_alignment_projection(const foundation::Json&,
                                                                  const foundation::Json&,
                                                                  bool) const override {
    return std::nullopt;
  }
  std::optional<foundation::Json> memory_read_model_projection(
      const foundation::Json&) const override {
    return std::nullopt;
  }
};

}  // namespace vask::turns::answers
