// The provider's hosts served by a loopback HTTPS server: a certificate naming them, routes
// that send them there, and a resolver that answers a public address (or what a test scripts).
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "execution/web/duckduckgo/duckduckgo_settings.hpp"
#include "support/loopback_server.hpp"

namespace vask::execution::web::duckduckgo::fixtures {

inline const std::vector<std::string> kProviderHosts = {"lite.duckduckgo.com",
                                                        "html.duckduckgo.com"};

inline std::uint16_t loopback_port(const test_support::LoopbackServer& server) {
  const std::string origin = server.origin();
  return static_cast<std::uint16_t>(std::stoi(origin.substr(origin.rfind(':') + 1)));
}

inline network_destination::DestinationRoute route_to(const std::string& host,
                                                      const test_support::LoopbackServer& server) {
  return {host, loopback_port(server), server.certificate_pem()};
}

// Answers every lookup with `address`, counting the lookups.
inline network_destination::HostResolver fixed_resolver(std::string address,
                                                        std::shared_ptr<std::atomic<int>> calls) {
  return [address, calls](const std::string&)
             -> foundation::Result<std::vector<network_destination::IpAddress>> {
    ++*calls;
    return std::vector<network_destination::IpAddress>{
        *network_destination::IpAddress::parse(address)};
  };
}

// Settings that reach the provider's hosts on `server`.
inline DuckDuckGoSettings loopback_settings(const test_support::LoopbackServer& server,
                                            std::shared_ptr<std::atomic<int>> calls) {
  DuckDuckGoSettings settings;
  for (const std::string& host : kProviderHosts) settings.routes.push_back(route_to(host, server));
  settings.resolver = fixed_resolver("93.184.215.14", std::move(calls));
  return settings;
}

inline test_support::ScriptedReply html_reply(std::string body, int status = 200) {
  test_support::ScriptedReply reply;
  reply.status = status;
  reply.content_type = "text/html; charset=utf-8";
  reply.pieces = {std::move(body)};
  return reply;
}

inline test_support::ScriptedReply redirect_reply(std::string location, int status = 302) {
  test_support::ScriptedReply reply = html_reply("", status);
  reply.headers = {{"Location", std::move(location)}};
  return reply;
}

}  // namespace vask::execution::web::duckduckgo::fixtures
