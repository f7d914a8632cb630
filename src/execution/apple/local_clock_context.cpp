#include "execution/apple/local_clock_context.hpp"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace vask::execution::apple {
namespace {

// A name such as "Europe/Paris": letters, digits and "/_+-" only, never a path.
bool is_zone_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find("..") != std::string_view::npos) {
    return false;
  }
  for (const char c : name) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '/' || c == '_' || c == '+' || c == '-';
    if (!allowed) return false;
  }
  return true;
}

// TZ when it names a zone, else /etc/timezone, else the zone /etc/localtime links to.
std::optional<std::string> host_time_zone_name() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr) {
    std::string_view name(tz);
    if (name.starts_with(':')) name.remove_prefix(1);
    if (is_zone_name(name) && name.find('/') != std::string_view::npos) return std::string(name);
  }
  if (std::ifstream file("/etc/timezone"); file) {
    std::string name;
    std::getline(file, name);
    if (is_zone_name(name)) return name;
  }
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", error);
  if (!error) {
    const std::string text = target.string();
    const std::size_t at = text.find("zoneinfo/");
    if (at != std::string::npos) {
      const std::string name = text.substr(at + 9);
      if (is_zone_name(name)) return name;
    }
  }
  return std::nullopt;
}

// "", ".123", ".123456" or ".123456789": the fewest of 3, 6 or 9 digits that are exact.
std::string fraction_text(long nanoseconds) {
  if (nanoseconds == 0) return {};
  char digits[32];
  if (nanoseconds % 1000000 == 0) {
    std::snprintf(digits, sizeof digits, ".%03ld", nanoseconds / 1000000);
  } else if (nanoseconds % 1000 == 0) {
    std::snprintf(digits, sizeof digits, ".%06ld", nanoseconds / 1000);
  } else {
    std::snprintf(digits, sizeof digits, ".%09ld", nanoseconds);
  }
  return digits;
}

}  // namespace

foundation::Json apple_local_clock_context(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const long nanoseconds = static_cast<long>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds).count());
  const std::time_t instant = static_cast<std::time_t>(seconds.count());
  std::tm local{};
  localtime_r(&instant, &local);

  char date[16];
  std::strftime(date, sizeof date, "%Y-%m-%d", &local);
  char time_of_day[32];
  std::strftime(time_of_day, sizeof time_of_day, "%Y-%m-%dT%H:%M:%S", &local);
  const long offset_minutes = local.tm_gmtoff / 60;
  const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
  char offset[32];
  std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", offset_minutes < 0 ? '-' : '+',
                magnitude / 60, magnitude % 60);

  foundation::Json clock = foundation::Json::object();
  clock["localDate"] = date;
  clock["localDateTime"] = std::string(time_of_day) + fraction_text(nanoseconds) + offset;
  const std::optional<std::string> zone = host_time_zone_name();
  clock["timezone"] = zone ? foundation::Json(*zone) : foundation::Json(nullptr);
  return clock;
}

foundation::Json apple_local_clock_context() {
  return apple_local_clock_context(std::chrono::system_clock::now());
}

}  // namespace vask::execution::apple
