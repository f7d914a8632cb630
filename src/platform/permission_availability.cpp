#include "platform/permission_availability.hpp"

#include <array>
#include <string_view>

namespace vask::platform {
namespace {

struct PermissionRow {
  std::string_view name;
  bool available;
};

constexpr auto kPermissions = std::to_array<PermissionRow>({
    {"macos.accessibility", false},
    {"macos.automation.application", true},
    {"macos.automation.calendar", true},
    {"macos.automation.contacts", true},
    {"macos.automation.mail", true},
    {"macos.automation.music", true},
    {"macos.automation.notes", true},
    {"macos.automation.photos", true},
    {"macos.automation.reminders", true},
    {"macos.files_and_folders", true},
    {"macos.notifications", true},
});

}  // namespace

std::map<std::string, bool> preflight_permission_availability() {
  std::map<std::string, bool> availability;
  for (const PermissionRow& row : kPermissions) {
    availability.emplace(std::string(row.name), row.available);
  }
  return availability;
}

}  // namespace vask::platform
