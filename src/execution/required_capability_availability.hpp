// Before a turn's capability preflight: which of the plan's required capabilities the registry
// can run right now, dimension by dimension, gathered in an availability snapshot.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "execution/direct/direct_execution.hpp"
#include "foundation/error.hpp"
#include "routing/capability_availability.hpp"
#include "routing/contracts.hpp"
#include "routing/turn_plan.hpp"

namespace vask::execution {

// How long an availability snapshot stays valid after it was observed.
inline constexpr std::uint64_t kAvailabilityValidForMs = 30000;

// Which of `plan`'s required capabilities `registry` could run now, one record per distinct id,
// observed at `observed_at_unix_ms` and valid for kAvailabilityValidForMs. `granted_permissions`
// is the platform's privacy-permission state read once by the caller without prompting
// (permission name to granted). Registration, bindings and permissions are reported inside the
// records; the only error is the manifest digest's. Reads only.
foundation::Result<routing::CapabilityAvailabilitySnapshot> build_required_capability_availability(
    const direct::DirectExecution& registry, const routing::TurnPlan& plan,
    const routing::TurnSnapshot& snapshot, std::uint64_t observed_at_unix_ms,
    const std::map<std::string, bool>& granted_permissions);

}  // namespace vask::execution
