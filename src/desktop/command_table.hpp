// The commands the web interface can call, by name. Filled while the application is set up;
// read by the dispatcher for every call.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "desktop/command.hpp"
#include "foundation/error.hpp"

namespace vask::desktop {

class CommandTable {
 public:
  CommandTable() = default;
  CommandTable(const CommandTable&) = delete;
  CommandTable& operator=(const CommandTable&) = delete;

  // Registers `definition` under its name. Requires: `definition.prepare` is callable.
  // Errors: "command_exists" when a command of that name is registered (the first one stays).
  foundation::Status add(CommandDefinition definition);

  // The command named `name`, or null. The definition stays valid while the caller holds it.
  std::shared_ptr<const CommandDefinition> find(std::string_view name) const;

 private:
  mutable std::shared_mutex mutex_;
  std::map<std::string, std::shared_ptr<const CommandDefinition>, std::less<>> commands_;
};

}  // namespace vask::desktop
