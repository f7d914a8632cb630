// What the executor filled in or moved when it completed a model's proposal envelope: digests
// of the candidate before and after, and the member paths that changed. Plain data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace vask::turns::tool_proposals {

struct TransportEnvelopeNormalizationReceiptV1 {
  std::uint16_t schema_version = 1;
  std::string input_sha256;
  std::string output_sha256;
  std::vector<std::string> normalized_paths;  // distinct, ascending bytes, at most 64
  std::uint16_t normalized_path_count = 0;    // saturated at 65535

  friend bool operator==(const TransportEnvelopeNormalizationReceiptV1&,
                         const TransportEnvelopeNormalizationReceiptV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = TransportEnvelopeNormalizationReceiptV1;
    return closed_record("TransportEnvelopeNormalizationReceiptV1",
                         required(&T::schema_version, "schemaVersion"),
                         required(&T::input_sha256, "inputSha256"),
                         required(&T::output_sha256, "outputSha256"),
                         required(&T::normalized_paths, "normalizedPaths"),
                         required(&T::normalized_path_count, "normalizedPathCount"));
  }
};

}  // namespace vask::turns::tool_proposals
