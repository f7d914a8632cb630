// Zones and an effect context shared by the calendar tests.
#pragma once

#include "execution/apple/calendar_resolution.hpp"
#include "platform/time_zone.hpp"

namespace vask::execution::apple::testing {

inline platform::TimeZone zone(const char* name) {
  return platform::TimeZone::named(name).value();
}

inline AppleEffectContext effect_context(const char* idempotency_key = "key-1") {
  return AppleEffectContext::create("turn-1", "action-1", idempotency_key).value();
}

}  // namespace vask::execution::apple::testing
