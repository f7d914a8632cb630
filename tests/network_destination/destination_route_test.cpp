#include "network_destination/destination_route.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "support/loopback_server.hpp"

namespace vask::network_destination {
namespace {

using test_support::LoopbackScheme;
using test_support::LoopbackServer;
using test_support::ScriptedReply;

class BodyHandler final : public http::ResponseHandler {
 public:
  bool on_head(const http::ResponseHead& received) override {
    head = received;
    return true;
  }
  bool on_body(std::string_view bytes) override {
    body.append(bytes);
    return true;
  }
  http::ResponseHead head;
  std::string body;
};

// Answers "9.9.9.9" first and a different public address on every later lookup.
ResolutionOptions rebinding_resolver(std::shared_ptr<std::atomic<int>> calls) {
  return ResolutionOptions{
      std::nullopt, [calls](const std::string&) -> foundation::Result<std::vector<IpAddress>> {
        const bool first = calls->fetch_add(1) == 0;
        return std::vector<IpAddress>{*IpAddress::parse(first ? "9.9.9.9" : "149.112.112.112")};
      }};
}

TEST(DestinationRouteTest, RequestIsPinnedToTheCheckedAddresses) {
  auto calls = std::make_shared<std::atomic<int>>(0);
  auto destination =
      resolve_public_https_blocking("https://search.test/lite#top", rebinding_resolver(calls));
  ASSERT_TRUE(destination.has_value());

  const http::Request request = pinned_request(*destination);
  EXPECT_EQ(request.url, "https://search.test/lite");
  ASSERT_TRUE(request.pinned.has_value());
  EXPECT_EQ(request.pinned->host, "search.test");
  EXPECT_EQ(request.pinned->port, 443);
  // The second answer, which a rebinding server would give, never reaches the request.
  EXPECT_EQ(request.pinned->addresses, std::vector<std::string>{"9.9.9.9"});
  EXPECT_FALSE(request.pinned->connect_port.has_value());
  EXPECT_FALSE(request.extra_trusted_ca_pem.has_value());
  EXPECT_EQ(calls->load(), 1);

  auto literal = resolve_public_https_blocking("https://[2606:4700::1111]/");
  ASSERT_TRUE(literal.has_value());
  EXPECT_FALSE(pinned_request(*literal).pinned.has_value());
}

TEST(DestinationRouteTest, TestRouteReachesTheLoopbackServerAndItsPeerValidates) {
  LoopbackServer server(LoopbackScheme::https_self_signed, 0, {"search.test"});
  ScriptedReply page;
  page.content_type = "text/html";
  page.pieces = {"<html></html>"};
  server.serve("/lite", page);
  const DestinationRoute route{
      "search.test", static_cast<std::uint16_t>(std::stoi(server.origin().substr(18))),
      server.certificate_pem()};

  auto destination = resolve_public_https_blocking(
      "https://search.test/lite", rebinding_resolver(std::make_shared<std::atomic<int>>(0)));
  ASSERT_TRUE(destination.has_value());
  auto client = http::Client::create({});
  ASSERT_TRUE(client.has_value());
  BodyHandler handler;
  ASSERT_TRUE(client->perform(pinned_request(*destination, route), handler).has_value());
  EXPECT_EQ(handler.body, "<html></html>");
  EXPECT_EQ(server.request_count(), 1u);

  EXPECT_TRUE(validate_connected_peer(*destination,
                                      routed_peer(*destination, handler.head.peer, route))
                  .has_value());
  // Without the route the loopback peer is not the destination's.
  auto unrouted = validate_connected_peer(*destination, handler.head.peer);
  ASSERT_FALSE(unrouted.has_value());
  EXPECT_EQ(unrouted.error().code, kDestinationChanged);
}

}  // namespace
}  // namespace vask::network_destination
