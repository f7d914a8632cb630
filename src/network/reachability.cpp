#include "network/reachability.hpp"

#include <fstream>
#include <sstream>
#include <string>

namespace vask::network::reachability {
namespace {

bool interface_is_up(const std::filesystem::path& system_root, const std::string& name) {
  if (name.empty() || name == "lo") return false;
  std::ifstream state(system_root / "sys/class/net" / name / "operstate");
  std::string text;
  if (!(state >> text)) return false;
  // Point-to-point and some virtual links never report "up" but carry traffic.
  return text == "up" || text == "unknown";
}

// /proc/net/route: a header line, then "Iface Destination Gateway Flags ..." with hex fields.
bool has_ipv4_default_route(const std::filesystem::path& system_root) {
  std::ifstream table(system_root / "proc/net/route");
  std::string line;
  if (!std::getline(table, line)) return false;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway, flags;
    if (!(fields >> iface >> destination >> gateway >> flags)) continue;
    if (destination == "00000000" && interface_is_up(system_root, iface)) return true;
  }
  return false;
}

// /proc/net/ipv6_route: "dest dest_len src src_len next_hop metric refcnt use flags iface".
bool has_ipv6_default_route(const std::filesystem::path& system_root) {
  std::ifstream table(system_root / "proc/net/ipv6_route");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string destination, prefix_length, source, source_length, next_hop, metric, refs, use, flags, iface;
    if (!(fields >> destination >> prefix_length >> source >> source_length >> next_hop >> metric >> refs >>
          use >> flags >> iface)) {
      continue;
    }
    if (prefix_length == "00" && destination == std::string(32, '0') && interface_is_up(system_root, iface)) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool network_available_under(const std::filesystem::path& system_root) {
  return has_ipv4_default_route(system_root) || has_ipv6_default_route(system_root);
}

bool native_network_available() { return network_available_under("/"); }

}  // namespace vask::network::reachability
