// The evidence a source-backed Word document rests on: its sources, the sources it cites, the
// sources behind each claim, the claims that must be backed and what the text must disclose.
// Closed records: unknown keys, missing required keys and wrong kinds or ranges are refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/record.hpp"

namespace vask::execution::compilers {

struct DocumentSourceEvidenceV1 {
  std::string evidenceId;
  std::string title;
  std::string canonicalUrl;
  std::string publisherOrDomain;
  std::uint64_t retrievedAtUnixMs = 0;
  std::optional<std::string> publicationDate;
  std::vector<std::string> claimKeys;

  friend bool operator==(const DocumentSourceEvidenceV1&,
                         const DocumentSourceEvidenceV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DocumentSourceEvidenceV1;
    return closed_record("DocumentSourceEvidenceV1", required(&T::evidenceId, "evidenceId"),
                         required(&T::title, "title"), required(&T::canonicalUrl, "canonicalUrl"),
                         required(&T::publisherOrDomain, "publisherOrDomain"),
                         required(&T::retrievedAtUnixMs, "retrievedAtUnixMs"),
                         optional(&T::publicationDate, "publicationDate"),
                         required(&T::claimKeys, "claimKeys"));
  }

  static foundation::Result<DocumentSourceEvidenceV1> from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<DocumentSourceEvidenceV1>(json);
  }

  static foundation::Result<std::vector<DocumentSourceEvidenceV1>> list_from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<std::vector<DocumentSourceEvidenceV1>>(json);
  }
};

struct DocumentClaimCitationV1 {
  std::string claimKey;
  std::vector<std::string> evidenceIds;

  friend bool operator==(const DocumentClaimCitationV1&, const DocumentClaimCitationV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DocumentClaimCitationV1;
    return closed_record("DocumentClaimCitationV1", required(&T::claimKey, "claimKey"),
                         required(&T::evidenceIds, "evidenceIds"));
  }

  static foundation::Result<std::vector<DocumentClaimCitationV1>> list_from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<std::vector<DocumentClaimCitationV1>>(json);
  }
};

struct DocumentEvidenceContractV1 {
  std::uint16_t schemaVersion = 0;
  std::vector<DocumentSourceEvidenceV1> sourceEvidence;
  std::vector<std::string> citedEvidenceIds;
  std::vector<DocumentClaimCitationV1> claimCitations;
  std::vector<std::string> requiredClaimKeys;
  std::vector<std::string> limitations;
  std::optional<std::string> asOfStatement;
  bool timeSensitive = false;

  friend bool operator==(const DocumentEvidenceContractV1&,
                         const DocumentEvidenceContractV1&) = default;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = DocumentEvidenceContractV1;
    return closed_record("DocumentEvidenceContractV1",
                         required(&T::schemaVersion, "schemaVersion"),
                         required(&T::sourceEvidence, "sourceEvidence"),
                         required(&T::citedEvidenceIds, "citedEvidenceIds"),
                         required(&T::claimCitations, "claimCitations"),
                         required(&T::requiredClaimKeys, "requiredClaimKeys"),
                         required(&T::limitations, "limitations"),
                         optional(&T::asOfStatement, "asOfStatement"),
                         required(&T::timeSensitive, "timeSensitive"));
  }

  // Reads the contract from an object or a positional array of all eight values.
  static foundation::Result<DocumentEvidenceContractV1> from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<DocumentEvidenceContractV1>(json);
  }
};

}  // namespace vask::execution::compilers
