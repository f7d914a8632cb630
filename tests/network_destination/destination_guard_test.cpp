#include "network_destination/destination_guard.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>

namespace vask::network_destination {
namespace {

IpAddress address(std::string_view text) {
  auto parsed = IpAddress::parse(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed.value_or(IpAddress{});
}

// Answers every lookup with `answers[i]` on the i-th call (the last one repeats), and counts them.
struct ScriptedResolver {
  std::vector<std::vector<std::string>> answers;
  std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

  HostResolver resolver() const {
    return [answers = answers, calls = calls](const std::string&)
               -> foundation::Result<std::vector<IpAddress>> {
      const auto index = static_cast<std::size_t>(calls->fetch_add(1));
      std::vector<IpAddress> found;
      for (const std::string& text : answers.at(std::min(index, answers.size() - 1))) {
        found.push_back(address(text));
      }
      return found;
    };
  }
};

ResolutionOptions answering(std::vector<std::string> addresses) {
  return ResolutionOptions{std::nullopt, ScriptedResolver{{std::move(addresses)}}.resolver()};
}

TEST(DestinationGuardTest, RefusedNamesNotationsAndAuthorities) {
  struct Case {
    std::string url;
    std::string_view code;
  };
  const Case cases[] = {
      {"https://localhost/", kDestinationBlocked},
      {"https://api.localhost/", kDestinationBlocked},
      {"https://metadata.google.internal/computeMetadata/v1/", kDestinationBlocked},
      {"https://2130706433/", kDestinationInvalid},
      {"https://0x7f.1/", kDestinationInvalid},
      {"https://0177.0.0.1/", kDestinationInvalid},
      {"https://127.1/", kDestinationInvalid},
      {"https://[::ffff:7f00:1]/", kDestinationBlocked},
      {"https://[fe80::1%25eth0]/", kDestinationInvalid},
      {"https://user@www.example.com/", kDestinationInvalid},
      {"https://user:secret@www.example.com/", kDestinationInvalid},
      {"https://www.example.com:8443/", kDestinationBlocked},
      {"http://www.example.com/", kDestinationInvalid},
      {"https://www.example.com/" + std::string(4'097, 'a'), kDestinationInvalid},
      {"https://www.example.com/?" + std::string(8'200, 'q'), kDestinationInvalid},
      {"   ", kDestinationInvalid},
      {"not a url", kDestinationInvalid},
  };
  ScriptedResolver resolver{{{"9.9.9.9"}}};
  for (const Case& c : cases) {
    auto refused =
        resolve_public_https_blocking(c.url, ResolutionOptions{std::nullopt, resolver.resolver()});
    ASSERT_FALSE(refused.has_value()) << c.url;
    EXPECT_EQ(refused.error().code, c.code) << c.url;
  }
  // Every refusal came before any lookup.
  EXPECT_EQ(resolver.calls->load(), 0);
}

TEST(DestinationGuardTest, ResolvedAddressesMustAllBePublic) {
  struct Case {
    std::string answer;
    bool public_address;
  };
  const Case cases[] = {
      {"0.1.2.3", false},         {"10.9.8.7", false},        {"100.64.0.1", false},
      {"100.127.255.255", false}, {"127.0.0.1", false},       {"169.254.169.254", false},
      {"172.16.0.1", false},      {"172.31.255.255", false},  {"192.0.0.8", false},
      {"192.0.2.1", false},       {"192.168.1.1", false},     {"198.18.0.1", false},
      {"198.19.255.255", false},  {"198.51.100.7", false},    {"203.0.113.9", false},
      {"224.0.0.1", false},       {"240.0.0.1", false},       {"255.255.255.255", false},
      {"::", false},              {"::1", false},             {"::7f00:1", false},
      {"100::1", false},          {"2001::1", false},         {"2001:1ff::1", false},
      {"2001:db8::1", false},     {"2002:808:808::1", false}, {"fc00::1", false},
      {"fdff::1", false},         {"fe80::1", false},         {"fec0::1", false},
      {"ff02::1", false},         {"::ffff:10.0.0.1", false}, {"64:ff9b::7f00:1", false},
      // The public neighbours of those ranges.
      {"9.9.9.9", true},          {"100.63.255.255", true},   {"100.128.0.0", true},
      {"172.15.255.255", true},   {"172.32.0.0", true},       {"198.17.255.255", true},
      {"198.20.0.0", true},       {"223.255.255.255", true},  {"2001:200::1", true},
      {"2606:4700::1111", true},  {"::ffff:8.8.8.8", true},   {"64:ff9b::808:808", true},
  };
  for (const Case& c : cases) {
    auto resolved =
        resolve_public_https_blocking("https://www.example.com/", answering({c.answer}));
    EXPECT_EQ(resolved.has_value(), c.public_address) << c.answer;
    if (!c.public_address && !resolved) {
      EXPECT_EQ(resolved.error().code, kDestinationBlocked) << c.answer;
    }
  }
  // One blocked address among public ones refuses the destination.
  auto mixed = resolve_public_https_blocking("https://www.example.com/",
                                             answering({"9.9.9.9", "10.0.0.1"}));
  ASSERT_FALSE(mixed.has_value());
  EXPECT_EQ(mixed.error().code, kDestinationBlocked);
}

TEST(DestinationGuardTest, CanonicalDestinationAndItsBinding) {
  auto destination = resolve_public_https_blocking(
      "  https://WWW.Example.com:443/a/b?q=1#part \n",
      answering({"2606:4700::1111", "9.9.9.9", "9.9.9.9"}));
  ASSERT_TRUE(destination.has_value()) << destination.error().message;
  EXPECT_EQ(destination->canonical_url, "https://www.example.com/a/b?q=1");
  EXPECT_EQ(destination->canonical_origin, "https://www.example.com");
  EXPECT_EQ(destination->port, 443);
  const std::vector<IpAddress> sorted = {address("9.9.9.9"), address("2606:4700::1111")};
  EXPECT_EQ(destination->addresses, sorted);
  // sha256 of "https://www.example.com\09.9.9.9\02606:4700::1111\0", computed by sha256sum.
  EXPECT_EQ(destination->destination_binding,
            "b3af9c80ef733e0cfbada07b77a5412cc3ea4f538eb83210a25c4a85164538d9");
}

TEST(DestinationGuardTest, PublicAddressLiteralNeedsNoLookup) {
  ScriptedResolver resolver{{{"10.0.0.1"}}};
  auto destination = resolve_public_https_blocking(
      "https://[2606:4700::1111]/", ResolutionOptions{std::nullopt, resolver.resolver()});
  ASSERT_TRUE(destination.has_value());
  EXPECT_EQ(destination->addresses, std::vector<IpAddress>{address("2606:4700::1111")});
  EXPECT_EQ(resolver.calls->load(), 0);
}

TEST(DestinationGuardTest, LookupFailuresAreTheirOwn) {
  struct Case {
    HostResolver resolver;
    std::string_view message;
  };
  auto hung = std::make_shared<std::promise<void>>();
  auto released = hung->get_future().share();
  const Case cases[] = {
      {[](const std::string&) -> foundation::Result<std::vector<IpAddress>> {
         return std::vector<IpAddress>{};
       },
       kResolutionEmptyMessage},
      {[](const std::string&) -> foundation::Result<std::vector<IpAddress>> {
         return foundation::fail("lookup_failed", "no such host");
       },
       kResolutionFailedMessage},
      {[](const std::string&) -> foundation::Result<std::vector<IpAddress>> {
         throw std::runtime_error("resolver fault");
       },
       kResolutionFailedMessage},
      {[released](const std::string&) -> foundation::Result<std::vector<IpAddress>> {
         released.wait();
         return std::vector<IpAddress>{};
       },
       kResolutionTimedOutMessage},
  };
  for (const Case& c : cases) {
    // The caller's deadline bounds the wait below the guard's own limit.
    ResolutionOptions options{std::chrono::steady_clock::now() + std::chrono::milliseconds(300),
                              c.resolver};
    auto refused = resolve_public_https_blocking("https://www.example.com/", options);
    ASSERT_FALSE(refused.has_value()) << c.message;
    EXPECT_EQ(refused.error().code, kDestinationBlocked);
    EXPECT_EQ(refused.error().message, c.message);
  }
  hung->set_value();
}

TEST(DestinationGuardTest, RevalidationRefusesAChangedAnswer) {
  struct Case {
    std::vector<std::string> second_answer;
    std::string_view code;  // empty: the destination still holds
  };
  const Case cases[] = {
      {{"9.9.9.9", "2606:4700::1111"}, ""},
      {{"9.9.9.9"}, kDestinationChanged},
      {{"149.112.112.112"}, kDestinationChanged},
      {{"127.0.0.1"}, kDestinationBlocked},
  };
  for (const Case& c : cases) {
    ScriptedResolver resolver{{{"2606:4700::1111", "9.9.9.9"}, c.second_answer}};
    const ResolutionOptions options{std::nullopt, resolver.resolver()};
    auto first = resolve_public_https_blocking("https://www.example.com/x", options);
    ASSERT_TRUE(first.has_value());
    auto again = revalidate_public_https_blocking(*first, options);
    EXPECT_EQ(resolver.calls->load(), 2);
    if (c.code.empty()) {
      ASSERT_TRUE(again.has_value());
      EXPECT_EQ(again->destination_binding, first->destination_binding);
    } else {
      ASSERT_FALSE(again.has_value());
      EXPECT_EQ(again.error().code, c.code);
    }
  }
}

TEST(DestinationGuardTest, ConnectedPeerMustBeAPinnedAddress) {
  auto destination =
      resolve_public_https_blocking("https://www.example.com/", answering({"9.9.9.9"}));
  ASSERT_TRUE(destination.has_value());
  CanonicalPublicDestination private_one = *destination;
  private_one.addresses = {address("10.0.0.1")};

  struct Case {
    const CanonicalPublicDestination* destination;
    std::optional<http::PeerAddress> peer;
    std::string_view code;  // empty: accepted
  };
  const Case cases[] = {
      {&*destination, http::PeerAddress{"9.9.9.9", 443}, ""},
      {&*destination, std::nullopt, kDestinationBlocked},
      {&*destination, http::PeerAddress{"9.9.9.9", 8443}, kDestinationChanged},
      {&*destination, http::PeerAddress{"9.9.9.10", 443}, kDestinationChanged},
      {&*destination, http::PeerAddress{"not an address", 443}, kDestinationChanged},
      {&private_one, http::PeerAddress{"10.0.0.1", 443}, kDestinationBlocked},
  };
  for (const Case& c : cases) {
    auto checked = validate_connected_peer(*c.destination, c.peer);
    const std::string label = c.peer ? c.peer->address : "none";
    if (c.code.empty()) {
      EXPECT_TRUE(checked.has_value()) << label;
    } else {
      ASSERT_FALSE(checked.has_value()) << label;
      EXPECT_EQ(checked.error().code, c.code) << label;
    }
  }
}

}  // namespace
}  // namespace vask::network_destination
