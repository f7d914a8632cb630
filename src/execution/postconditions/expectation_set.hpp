// What a postcondition verifier will check for one call, stated before anything runs. Only the
// set's digest outlives the call: it binds the journal record, the effect and the receipt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "execution/postconditions/postcondition_result.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "routing/turn_plan.hpp"

namespace vask::execution::postconditions {

inline constexpr std::size_t kMaxPostconditionIdentityBytes = 256;
inline constexpr std::size_t kMaxPostconditionCanonicalBytes = 65536;

struct PostconditionExpectationSet {
  std::uint16_t schema_version = 1;
  std::string verifier_id;
  std::string capability_id;
  // Never empty; strictly ascending by enumeration position (not by text).
  std::vector<routing::SemanticPostcondition> required_checks;
  foundation::Json expected = foundation::Json::object();  // must be a JSON object

  // Sorts the checks by position and drops repeats (an empty list becomes
  // required_capabilities_preserved), sets schema version 1, and returns the set if validate()
  // accepts it, else validate()'s text. The only way verifiers make a set.
  static PostconditionResult<PostconditionExpectationSet> make(
      std::string verifier_id, std::string capability_id,
      std::vector<routing::SemanticPostcondition> required_checks, foundation::Json expected);

  // Success or the first failure, in this order:
  //  "postcondition expectation schema is unsupported"       schema version other than 1;
  //  "postcondition expectation identity is invalid"         verifier id, then capability id, not
  //                                                           a bounded label of 256 bytes;
  //  "postcondition expectation set is invalid"              checks empty or not strictly
  //                                                           ascending, or `expected` not a
  //                                                           JSON object;
  //  "postcondition expectation set exceeds its safe bound"  canonical text over 65,536 bytes.
  PostconditionStatus validate() const;

  // The lower-case hex SHA-256 of canonical_json_bytes(*this) once validate() passes; else
  // validate()'s text.
  PostconditionResult<std::string> digest() const;

  // Written only (to be digested); never read back.
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = PostconditionExpectationSet;
    return closed_record(
        "PostconditionExpectationSet", required(&T::schema_version, "schemaVersion"),
        required(&T::verifier_id, "verifierId"), required(&T::capability_id, "capabilityId"),
        required(&T::required_checks, "requiredChecks"), required(&T::expected, "expected"));
  }
};

// The set's canonical JSON text: members sorted by the bytes of their names at every depth,
// compact. Cannot fail.
std::string canonical_json_bytes(const PostconditionExpectationSet& set);

}  // namespace vask::execution::postconditions
