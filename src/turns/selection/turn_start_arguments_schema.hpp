// The arguments schema shown to the content model beside each capability it may select, and the
// catalog entry that carries it. The Word export has a fixed schema of its own, so that the whole
// document is written at selection time.
#pragma once

#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"

namespace vask::turns::selection {

// The capability's model-facing arguments schema; {"not": {}} (refusing every value) when none
// can be built. Cannot fail.
foundation::Json model_turn_start_arguments_schema(const routing::CapabilityDescriptor& descriptor);

// {capabilityId, description (the router description), argumentsSchema}.
foundation::Json model_work_plan_capability_catalog_entry(
    const routing::CapabilityDescriptor& descriptor);

}  // namespace vask::turns::selection
