// The record of the page the in-app browser opened: where it is, the binding of its admitted
// destination, the navigation generation that opened it and the turn it is bound to. It is the
// navigation capability's result and is stored with the turn that opened it.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/record.hpp"

namespace vask::visible_browser {

struct VisibleBrowserSession {
  std::string canonical_url;
  std::string canonical_origin;
  std::string destination_binding;          // 64 lower-case hex characters when valid
  std::uint64_t navigation_generation = 0;  // at least 1 when valid
  std::string origin_turn_id;

  friend bool operator==(const VisibleBrowserSession&, const VisibleBrowserSession&) = default;

  // Unknown keys are ignored; the array form takes exactly the five values in this order.
  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = VisibleBrowserSession;
    return open_record("VisibleBrowserSession", required(&T::canonical_url, "canonicalUrl"),
                       required(&T::canonical_origin, "canonicalOrigin"),
                       required(&T::destination_binding, "destinationBinding"),
                       required(&T::navigation_generation, "navigationGeneration"),
                       required(&T::origin_turn_id, "originTurnId"));
  }
};

}  // namespace vask::visible_browser
