// The records that carry a model's batch of tool proposals through the pipeline: one proposal,
// the envelope as the model writes it, and the validated envelope that leaves the parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::turns::tool_proposals {

// One model-authored tool call. Read from an object with exactly these two keys, or from a
// two-element array; `arguments` may be any JSON value, null included.
struct CapabilityToolProposal {
  std::string capability_id;
  foundation::Json arguments;

  friend bool operator==(const CapabilityToolProposal&, const CapabilityToolProposal&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CapabilityToolProposal;
    return closed_record("CapabilityToolProposal", required(&T::capability_id, "capabilityId"),
                         required(&T::arguments, "arguments"));
  }
};

// The envelope as the model must write it; only an intermediate of the parser. The decoder sets
// no bounds of its own: the parser judges the version, the turn id and the proposal count.
struct ModelCapabilityToolProposalEnvelope {
  std::optional<std::uint16_t> schema_version;
  std::optional<std::string> turn_id;
  std::vector<CapabilityToolProposal> proposals;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ModelCapabilityToolProposalEnvelope;
    return closed_record("ModelCapabilityToolProposalEnvelope",
                         optional(&T::schema_version, "schemaVersion"),
                         optional(&T::turn_id, "turnId"), required(&T::proposals, "proposals"));
  }
};

inline constexpr std::uint16_t kToolProposalEnvelopeSchemaVersion = 1;

// The validated batch: version 1, the turn's own id, 1 to 16 proposals with distinct capability
// ids and object arguments, in the model's order.
struct CapabilityToolProposalEnvelope {
  std::uint16_t schema_version = kToolProposalEnvelopeSchemaVersion;
  std::string turn_id;
  std::vector<CapabilityToolProposal> proposals;

  friend bool operator==(const CapabilityToolProposalEnvelope&,
                         const CapabilityToolProposalEnvelope&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = CapabilityToolProposalEnvelope;
    return closed_record("CapabilityToolProposalEnvelope",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::turn_id, "turnId"), required(&T::proposals, "proposals"));
  }
};

}  // namespace vask::turns::tool_proposals
