// The research-evidence projections the answer contract and the tool-result views call. Research
// evidence is a subsystem of its own; until it is built, UnavailableEvidenceProjections answers
// every call with "nothing", which the callers already treat as an unprojectable result.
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
};

class UnavailableEvidenceProjections final : public EvidenceProjections {
 public:
  std::optional<foundation::Json> compact_public_research_context(
      const foundation::Json&) const override {
    return std::nullopt;
  }
};

}  // namespace vask::turns::answers
