// Which commands each window may call. Commands are grouped in named permission sets (for example
// "allow-established-application-commands"); a window is granted sets by its label and may call
// exactly the commands of the sets it was granted. A window granted nothing may call nothing.
#pragma once

#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/error.hpp"

namespace vask::desktop {

class PermissionSets {
 public:
  PermissionSets() = default;
  PermissionSets(const PermissionSets&) = delete;
  PermissionSets& operator=(const PermissionSets&) = delete;

  // Defines the set `name` holding `commands`.
  // Errors: "permission_set_exists" when a set of that name was defined already.
  foundation::Status define(std::string name, const std::vector<std::string>& commands);

  // Grants the set `set_name` to the window `window`. Granting a set twice changes nothing.
  // Errors: "permission_set_unknown" when no set of that name was defined.
  foundation::Status grant(const std::string& window, const std::string& set_name);

  // True when one of the sets granted to `window` holds `command`.
  bool allows(std::string_view window, std::string_view command) const;

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::set<std::string, std::less<>>, std::less<>> sets_;
  std::map<std::string, std::set<std::string>, std::less<>> grants_;  // window → set names
};

}  // namespace vask::desktop
