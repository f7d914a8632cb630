// The semantic postcondition evidence every native receipt carries: a verifier's report bound to
// the digest of the expectations it was checked against. Its digest, over its canonical JSON,
// binds the receipt; it is a deterministic function of the expectation set and the report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution/postconditions/expectation_set.hpp"
#include "execution/postconditions/postcondition_evidence.hpp"
#include "execution/postconditions/postcondition_result.hpp"
#include "foundation/error.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::execution::postconditions {

inline constexpr std::size_t kMaxPostconditionFailures = 32;
inline constexpr std::size_t kMaxFailureDetailBytes = 512;

struct SemanticPostconditionEvidence {
  std::uint16_t schema_version = 1;
  std::string verifier_id;         // a bounded label of 256 bytes
  std::string expectation_digest;  // lower-case hex SHA-256 of the expectation set
  foundation::Json expected;       // copy of the set's `expected`; must be an object
  foundation::Json observed;       // the verifier's observation; must be an object
  bool passed = false;
  bool verified = false;  // always equals `passed`; absent on reading is false
  // The structural triple (present together or absent together), then the visual check.
  std::optional<bool> artifact_created;
  std::optional<bool> proposal_matched;
  std::optional<bool> requested_structure_matched;
  std::optional<bool> visual_qualification_passed;
  std::vector<PostconditionFailureDetail> failures;  // empty exactly when passed; at most 32

  // Binds `evidence` to `expectations`. Fails, in this order, with
  // "postcondition evidence came from a different verifier" when the verifier ids differ (byte
  // for byte); with the expectation set's digest() text; then with validate()'s text. A report
  // that did not verify yields evidence that did not pass, with the one failure
  // {"semantic_postcondition_failed", "observed"}; it is no error.
  static PostconditionResult<SemanticPostconditionEvidence> from_capability_evidence(
      const PostconditionExpectationSet& expectations, PostconditionEvidence evidence);

  // Success or the first failure:
  //  "postcondition failure detail is invalid"       a failing evidence whose failure code, or
  //                                                   present field, is not a bounded label of
  //                                                   512 bytes;
  //  "postcondition evidence exceeds its safe bound"  canonical JSON over 65,536 bytes;
  //  "postcondition evidence is invalid"              any other rule (version, verifier id,
  //                                                   digest text, object members, passed equal
  //                                                   to verified, failure count, triple,
  //                                                   visual qualification).
  PostconditionStatus validate() const;

  // The lower-case hex SHA-256 of canonical_json_bytes(*this) once validate() passes; else its
  // text. Fails for every evidence that validate() refuses.
  PostconditionResult<std::string> digest() const;

  // Reads the evidence as a receipt stores it: unknown, repeated or missing members refused
  // ("verified" and the four optional booleans may be missing; null "verified" is refused).
  // Reading does not validate. Errors: the record reader's.
  static foundation::Result<SemanticPostconditionEvidence> from_json_value(
      const foundation::Json& json) {
    return foundation::read_json_value<SemanticPostconditionEvidence>(json);
  }

  // All twelve members in declared order, absent values as null.
  foundation::Json to_json_value() const { return foundation::write_json_value(*this); }

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = SemanticPostconditionEvidence;
    return closed_record(
        "SemanticPostconditionEvidence", required(&T::schema_version, "schemaVersion"),
        required(&T::verifier_id, "verifierId"),
        required(&T::expectation_digest, "expectationDigest"), required(&T::expected, "expected"),
        required(&T::observed, "observed"), required(&T::passed, "passed"),
        defaulted(&T::verified, "verified"), optional(&T::artifact_created, "artifactCreated"),
        optional(&T::proposal_matched, "proposalMatched"),
        optional(&T::requested_structure_matched, "requestedStructureMatched"),
        optional(&T::visual_qualification_passed, "visualQualificationPassed"),
        required(&T::failures, "failures"));
  }
};

// The evidence's canonical JSON text: all twelve members, absent values as null, sorted by name
// at every depth, compact. Cannot fail.
std::string canonical_json_bytes(const SemanticPostconditionEvidence& evidence);

}  // namespace vask::execution::postconditions
