// The check that a stored receipt proves a verified execution: bound to the expectations its
// caller expects, carrying semantic evidence that passed for exactly those, and naming that
// evidence's digest. Run before a stored receipt is trusted again.
#pragma once

#include <string_view>

#include "execution/postconditions/postcondition_result.hpp"
#include "execution/receipts/native_receipt.hpp"

namespace vask::execution::postconditions {

// Success, or the first failure of these checks, in order:
//  1. "receipt expectation binding is invalid": schema version other than 3, status other than
//     success, an effect or decision digest or `expected_expectation_digest` that is not
//     lower-case hex SHA-256, or an expectation digest missing or different from the expected;
//  2. "receipt postcondition evidence is missing";
//  3. "receipt postcondition evidence is invalid": the evidence does not read as semantic
//     evidence (the reader's own message is dropped);
//  4. "receipt semantic postcondition did not pass": the evidence's expectation digest differs
//     from the expected one, or it did not pass;
//  5. the text of SemanticPostconditionEvidence::digest when it fails;
//  6. "receipt evidence digest is invalid": the evidence digest missing or different.
// Looks at no other field and changes nothing. Callers without an expectation digest of their
// own pass the receipt's, having made sure it is present.
PostconditionStatus validate_semantic_integrity(const receipts::NativeReceipt& receipt,
                                                std::string_view expected_expectation_digest);

}  // namespace vask::execution::postconditions
