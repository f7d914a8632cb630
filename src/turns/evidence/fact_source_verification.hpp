// Checks every trusted fact of a committed turn against the exact source it claims, as that source
// stands in the committed turn result: the user's prompt, a native receipt's result, a public
// source, or the assistant's answer and its content model receipt. Facts that cite structured
// sources are rebuilt from them by the fact constructors and must come out identical. Works on
// values in memory only.
#pragma once

#include <expected>
#include <string_view>
#include <vector>

#include "data/native_data_error.hpp"
#include "foundation/json.hpp"
#include "routing/facts/trusted_fact_set.hpp"

namespace vask::turns::evidence {

inline constexpr std::string_view kFactSourceInvalid = "activity_fact_source_invalid";

// Success when every fact of `set` matches its source in `result` (a ChatTurnResult in its JSON
// form; the members read are turnId, userMessage.content, nativeReceipts, publicSources,
// assistantMessage.content and contentModelReceipt.receipt). An empty set passes. The first fact
// that does not match fails with "activity_fact_source_invalid": "trusted native fact has no
// receipt locator" for a native or document fact whose locator does not start
// "native_receipt:", otherwise "trusted fact no longer matches its exact source evidence".
// Records of the result that do not read are no source for any fact.
std::expected<void, data::NativeDataError> validate_trusted_fact_sources(
    const foundation::Json& result, const routing::facts::TrustedFactSet& set);

// Appends to `out` every value stored under `key` in any object within `value`, depth first in
// document order; a value found under the key comes before the values nested in it.
void collect_embedded_values(const foundation::Json& value, std::string_view key,
                             std::vector<foundation::Json>& out);

}  // namespace vask::turns::evidence
