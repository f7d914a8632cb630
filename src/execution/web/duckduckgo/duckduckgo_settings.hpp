// Where the primary search provider is reached: its lite search endpoint, the HTTPS hosts a
// request may be sent or redirected to, and the origin that completes site-relative links. The
// production values are the defaults; tests pass their own, with routes and a resolver that send
// the provider's hosts to loopback servers. No user setting reaches the routes or the resolver.
#pragma once

#include <string>
#include <vector>

#include "network_destination/destination_route.hpp"
#include "network_destination/host_resolution.hpp"

namespace vask::execution::web::duckduckgo {

struct DuckDuckGoSettings {
  std::string search_endpoint = "https://lite.duckduckgo.com/lite/";
  // The lite host, the HTML host and the bare main domain, compared ignoring ASCII case.
  std::vector<std::string> approved_hosts = {"lite.duckduckgo.com", "html.duckduckgo.com",
                                             "duckduckgo.com"};
  std::string main_origin = "https://duckduckgo.com";

  // Tests only: hosts sent to loopback servers, and the lookups of the destination guard.
  std::vector<network_destination::DestinationRoute> routes;
  network_destination::HostResolver resolver;
};

}  // namespace vask::execution::web::duckduckgo
