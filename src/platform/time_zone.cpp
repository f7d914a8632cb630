#include "platform/time_zone.hpp"

#include <date/tz.h>

#include <chrono>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace vask::platform {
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

}  // namespace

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

std::optional<TimeZone> TimeZone::named(std::string_view name) {
  // The database throws for unknown names and unreadable files.
  try {
    return TimeZone(date::locate_zone(name));
  } catch (...) {
    return std::nullopt;
  }
}

TimeZone TimeZone::host() {
  if (const std::optional<std::string> name = host_time_zone_name()) {
    if (std::optional<TimeZone> zone = named(*name)) return *zone;
  }
  try {
    return TimeZone(date::current_zone());
  } catch (...) {
  }
  return *named("UTC");
}

std::string_view TimeZone::name() const { return zone_->name(); }

std::int64_t TimeZone::offset_seconds_at(std::int64_t unix_seconds) const {
  const date::sys_seconds instant{std::chrono::seconds(unix_seconds)};
  return zone_->get_info(instant).offset.count();
}

LocalDateTime TimeZone::local_at(std::int64_t unix_seconds) const {
  const date::sys_seconds instant{std::chrono::seconds(unix_seconds)};
  const auto local = zone_->to_local(instant);
  const auto day = date::floor<date::days>(local);
  const date::year_month_day ymd{day};
  const date::hh_mm_ss<std::chrono::seconds> time{local - day};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
          static_cast<unsigned>(ymd.day()), static_cast<unsigned>(time.hours().count()),
          static_cast<unsigned>(time.minutes().count()),
          static_cast<unsigned>(time.seconds().count())};
}

LocalTimeLookup TimeZone::lookup(const LocalDateTime& local) const {
  const date::local_seconds wall =
      date::local_days{date::year{local.year} / date::month{local.month} / date::day{local.day}} +
      std::chrono::hours(local.hour) + std::chrono::minutes(local.minute) +
      std::chrono::seconds(local.second);
  const date::local_info info = zone_->get_info(wall);
  switch (info.result) {
    case date::local_info::unique:
      return {LocalTimeKind::unique, (wall - info.first.offset).time_since_epoch().count()};
    case date::local_info::nonexistent:
      return {LocalTimeKind::skipped, info.second.begin.time_since_epoch().count()};
    default:
      return {LocalTimeKind::repeated, (wall - info.first.offset).time_since_epoch().count()};
  }
}

}  // namespace vask::platform
