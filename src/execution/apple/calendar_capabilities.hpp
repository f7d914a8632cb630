// Registers "apple.calendar.read" and then "apple.calendar.create" with their descriptors,
// executors and verifiers.
#pragma once

#include <string_view>

#include "execution/apple/calendar_executor.hpp"
#include "execution/direct/direct_execution.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"

namespace vask::execution::apple {

// The descriptor of an Apple capability: the argument schema serves as input and downstream
// model schema, the ids derive from the capability id, the one permission is
// "macos.automation.calendar", and the effect binds destinations (`binds_destinations`) or
// canonical resources.
routing::CapabilityDescriptor apple_descriptor(std::string_view capability_id,
                                               std::string_view router_description,
                                               std::string_view executor_id,
                                               std::string_view verifier_id,
                                               foundation::Json argument_schema,
                                               foundation::Json result_schema,
                                               bool binds_destinations);

// Stops at the first refusal of the registry and returns it; the create capability is then not
// registered when the read was refused.
direct::DirectStatus register_apple_calendar_capabilities(direct::DirectExecution& registry,
                                                          AppleCalendarEnvironment environment);

// As above, over the calendar store of the process, the system clock and the host's zone.
direct::DirectStatus register_apple_calendar_capabilities(direct::DirectExecution& registry);

}  // namespace vask::execution::apple
