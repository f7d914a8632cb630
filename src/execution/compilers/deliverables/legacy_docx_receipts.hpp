// Verified Word receipts recorded under the older expectation shape, where the document and the
// result carried a page count (breaks + 1) instead of the page-break count and the expectation
// had no requested structure. Recognised exactly and restated in the present shape.
#pragma once

#include <optional>

#include "execution/postconditions/postcondition_verifier.hpp"

namespace vask::execution::compilers {

// The older set and the restated result when `receipt` is exactly of the older shape under
// `current`; nothing otherwise. Never fails.
std::optional<postconditions::LegacyReceiptRebinding> legacy_docx_verified_migration(
    const postconditions::PostconditionExpectationSet& current,
    const receipts::NativeReceipt& receipt);

// Whether `object` has exactly the eight members of the older Word read-back.
bool object_has_exact_fields(const foundation::Json& object);

}  // namespace vask::execution::compilers
