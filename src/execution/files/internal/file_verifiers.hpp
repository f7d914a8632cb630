// The read-back verifiers of the file capabilities, one per capability, as
// register_file_capabilities binds them; tests judge results with them directly.
#pragma once

#include <memory>
#include <string_view>

#include "execution/postconditions/postcondition_verifier.hpp"

namespace vask::execution::files {

// The verifier of the file capability `capability_id`; null for any other id.
std::shared_ptr<const postconditions::PostconditionVerifier> file_postcondition_verifier(
    std::string_view capability_id);

}  // namespace vask::execution::files
