#include "execution/postconditions/byte_equality_evidence.hpp"

#include <utility>

#include "execution/arguments/identity_text.hpp"
#include "execution/postconditions/expectation_set.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::postconditions {

PostconditionStatus ByteEqualityPostconditionEvidence::validate() const {
  if (schema_version != 1 ||
      !arguments::is_identity_text(verifier_id, kMaxPostconditionIdentityBytes) ||
      !arguments::is_lower_hex_digest(expected_digest) ||
      !arguments::is_lower_hex_digest(observed_digest) ||
      verified != (expected_digest == observed_digest)) {
    return std::unexpected("byte equality evidence is invalid");
  }
  return {};
}

PostconditionResult<ByteEqualityPostconditionEvidence> verify_exact_bytes(
    std::string verifier_id, std::string_view expected, std::string_view observed) {
  ByteEqualityPostconditionEvidence evidence;
  evidence.verifier_id = std::move(verifier_id);
  evidence.expected_digest = foundation::sha256_hex(expected);
  evidence.observed_digest = foundation::sha256_hex(observed);
  evidence.byte_count = expected.size();
  evidence.verified = expected == observed;
  PostconditionStatus valid = evidence.validate();
  if (!valid) return std::unexpected(std::move(valid.error()));
  return evidence;
}

}  // namespace vask::execution::postconditions
