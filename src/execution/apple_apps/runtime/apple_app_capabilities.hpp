// Registers the 21 Apple-app capabilities, in catalogue order, each with its descriptor, one
// AppleAppExecutor and one AppleAppVerifier built from the same AppleAppSpec.
#pragma once

#include "execution/apple_apps/runtime/apple_app_executor.hpp"
#include "execution/apple_apps/runtime/apple_app_spec.hpp"
#include "execution/apple_apps/runtime/apple_app_verifier.hpp"
#include "execution/direct/direct_execution.hpp"
#include "routing/capability_manifest.hpp"

namespace vask::execution::apple_apps::runtime {

// The descriptor of one Apple-app capability: the arguments schema as input and downstream model
// schema, the catalogue entry's ids and permission, and the result schema
// ("apple.contacts.lookup" has its own closed one; every other capability the generic open one).
// Cannot fail.
routing::CapabilityDescriptor descriptor(const AppleAppSpec& spec);

// Stops at the first refusal of the registry and returns it; earlier rows stay registered.
direct::DirectStatus register_apple_app_capabilities(direct::DirectExecution& registry,
                                                     const AppleAutomationOptions& options);

// As above, with the automation program beside the running executable and the host's mail
// locations.
direct::DirectStatus register_apple_app_capabilities(direct::DirectExecution& registry);

}  // namespace vask::execution::apple_apps::runtime
