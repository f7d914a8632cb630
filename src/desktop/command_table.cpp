#include "desktop/command_table.hpp"

#include <mutex>
#include <utility>

namespace vask::desktop {

foundation::Status CommandTable::add(CommandDefinition definition) {
  std::string name = definition.name;
  auto shared = std::make_shared<const CommandDefinition>(std::move(definition));
  std::unique_lock<std::shared_mutex> lock(mutex_);
  if (!commands_.try_emplace(name, std::move(shared)).second) {
    return foundation::fail("command_exists", "command `" + name + "` is already registered");
  }
  return {};
}

std::shared_ptr<const CommandDefinition> CommandTable::find(std::string_view name) const {
  std::shared_lock<std::shared_mutex> lock(mutex_);
  const auto found = commands_.find(name);
  return found == commands_.end() ? nullptr : found->second;
}

}  // namespace vask::desktop
