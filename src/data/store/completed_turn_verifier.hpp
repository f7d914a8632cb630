// What the store asks of the judge of a committed chat turn's evidence. The store does not read
// turn results itself: whoever opens it hands it a verifier (StoreOptions), and a turn's activity
// becomes completed only on that verifier's word.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

#include "data/native_data_error.hpp"

namespace vask::data::store {

class Connection;

// What an activity record stores of verified evidence.
struct VerifiedEvidence {
  std::uint32_t receipt_count = 0;  // routing receipt + successful native receipts + content model
  std::string evidence_digest;      // the completed turn's result digest
};

// Verifies what `turn_id` of `session_id` left in the store, reading on the caller's connection
// and taking no lock. An error names why the evidence does not hold.
using CompletedTurnVerifier = std::function<std::expected<VerifiedEvidence, NativeDataError>(
    Connection& connection, std::string_view turn_id, std::string_view session_id)>;

}  // namespace vask::data::store
