#include "network/reachability.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace vask::network::reachability {
namespace {

struct Interface {
  std::string name;
  std::string operstate;
};

struct Case {
  const char* name;
  std::string ipv4_routes;  // lines after the header of /proc/net/route
  std::string ipv6_routes;
  std::vector<Interface> interfaces;
  bool available;
};

const std::string kIpv6Zero(32, '0');

class ReachabilityTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReachabilityTest, AnswersFromTheRoutingTable) {
  const Case& c = GetParam();
  test_support::TempDir root;
  std::filesystem::create_directories(root.path() / "proc/net");
  std::ofstream(root.path() / "proc/net/route")
      << "Iface\tDestination\tGateway\tFlags\tRefCnt\tUse\tMetric\tMask\tMTU\tWindow\tIRTT\n"
      << c.ipv4_routes;
  std::ofstream(root.path() / "proc/net/ipv6_route") << c.ipv6_routes;
  for (const auto& iface : c.interfaces) {
    auto dir = root.path() / "sys/class/net" / iface.name;
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "operstate") << iface.operstate << "\n";
  }
  EXPECT_EQ(network_available_under(root.path()), c.available);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReachabilityTest,
    ::testing::Values(
        Case{"ipv4_default_on_up_interface", "eth0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "",
             {{"eth0", "up"}}, true},
        Case{"ipv4_default_on_down_interface", "eth0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", "",
             {{"eth0", "down"}}, false},
        Case{"only_a_local_subnet", "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", "",
             {{"eth0", "up"}}, false},
        Case{"ipv6_default_on_up_interface", "",
             kIpv6Zero + " 00 " + kIpv6Zero + " 00 fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wlan0\n",
             {{"wlan0", "up"}}, true},
        Case{"ipv6_default_only_on_loopback", "",
             kIpv6Zero + " 00 " + kIpv6Zero + " 00 " + kIpv6Zero + " ffffffff 00000001 00000000 00200200 lo\n",
             {{"lo", "unknown"}}, false},
        Case{"no_tables", "", "", {}, false}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

}  // namespace
}  // namespace vask::network::reachability
