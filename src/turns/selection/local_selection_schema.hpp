// The compact selection schema offered to the on-device model in place of the full one: the
// single-capability and final answer branches with the capability named `capabilityId`, one flat
// plan branch instead of the nested evidence and deliverable plans, and no descriptions. A
// compact answer is expanded back to the full form before it is validated and parsed.
#pragma once

#include "foundation/json.hpp"

namespace vask::turns::selection {

// The compact schema derived from `full_schema` (built by
// native_capability_selection_output_schema). Cannot fail.
foundation::Json local_capability_selection_schema(const foundation::Json& full_schema);

// The full-form value of a compact answer that satisfied the compact schema: a flat plan becomes
// the nested work plan (Office kinds get an empty requested structure of their format), and
// `capabilityId` becomes `nativeCapabilityId` (dropped when null). Values are copied unchecked.
foundation::Json expand_local_capability_selection(const foundation::Json& answer);

}  // namespace vask::turns::selection
