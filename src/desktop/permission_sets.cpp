#include "desktop/permission_sets.hpp"

#include <mutex>
#include <utility>

namespace vask::desktop {

foundation::Status PermissionSets::define(std::string name,
                                          const std::vector<std::string>& commands) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  if (sets_.contains(name)) {
    return foundation::fail("permission_set_exists",
                            "permission set `" + name + "` is already defined");
  }
  sets_.emplace(std::move(name),
                std::set<std::string, std::less<>>(commands.begin(), commands.end()));
  return {};
}

foundation::Status PermissionSets::grant(const std::string& window, const std::string& set_name) {
  std::unique_lock<std::shared_mutex> lock(mutex_);
  if (!sets_.contains(set_name)) {
    return foundation::fail("permission_set_unknown",
                            "permission set `" + set_name + "` is not defined");
  }
  grants_[window].insert(set_name);
  return {};
}

bool PermissionSets::allows(std::string_view window, std::string_view command) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  const auto granted = grants_.find(window);
  if (granted == grants_.end()) return false;
  for (const std::string& set_name : granted->second) {
    const auto set = sets_.find(set_name);
    if (set != sets_.end() && set->second.contains(command)) return true;
  }
  return false;
}

}  // namespace vask::desktop
