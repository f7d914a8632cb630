// Evidence that two byte strings are identical, such as the text placed on the clipboard and the
// text read back from it. Held in memory only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "execution/postconditions/postcondition_result.hpp"

namespace vask::execution::postconditions {

struct ByteEqualityPostconditionEvidence {
  std::uint16_t schema_version = 1;
  std::string verifier_id;       // a bounded label of 256 bytes
  std::string expected_digest;   // lower-case hex SHA-256 of the expected bytes
  std::string observed_digest;   // lower-case hex SHA-256 of the observed bytes
  std::uint64_t byte_count = 0;  // length of the expected bytes; never checked
  bool verified = false;         // the two byte strings are identical

  // Success when the version is 1, the verifier id is a bounded label of 256 bytes, both digests
  // are lower-case hex SHA-256 and `verified` equals the equality of the two digest texts; else
  // "byte equality evidence is invalid".
  PostconditionStatus validate() const;

  friend bool operator==(const ByteEqualityPostconditionEvidence&,
                         const ByteEqualityPostconditionEvidence&) = default;
};

// Compares the bytes themselves (not their hashes) and returns validated evidence. A mismatch is
// no error (verified false); the only error is an invalid verifier id:
// "byte equality evidence is invalid".
PostconditionResult<ByteEqualityPostconditionEvidence> verify_exact_bytes(
    std::string verifier_id, std::string_view expected, std::string_view observed);

}  // namespace vask::execution::postconditions
