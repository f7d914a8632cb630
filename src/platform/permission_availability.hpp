// Which platform permissions a capability may count on, read silently (never prompting).
#pragma once

#include <map>
#include <string>

namespace vask::platform {

// The eleven platform permission names with whether each is available. Linux gates no
// application's access to calendars, mail, files or notifications, so all are true except
// "macos.accessibility", which stays false until desktop control exists. A missing backing
// store is reported by the capability itself when it runs.
std::map<std::string, bool> preflight_permission_availability();

}  // namespace vask::platform
