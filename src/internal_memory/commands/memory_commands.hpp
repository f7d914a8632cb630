// The interface's commands over the saved memory: list_internal_memories and
// delete_internal_memory. Each runs on the blocking pool under the turn runtime's tools lock and
// answers the result record or the InternalMemoryError's {code, diagnostic}.
#pragma once

#include <array>
#include <string_view>

#include "desktop/command_table.hpp"
#include "foundation/error.hpp"

namespace vask::internal_memory::commands {

inline constexpr std::array<std::string_view, 2> kMemoryCommandNames = {"list_internal_memories",
                                                                        "delete_internal_memory"};

// Adds both commands. Errors: the table's refusal of a name already taken.
foundation::Status register_internal_memory_commands(desktop::CommandTable& commands);

}  // namespace vask::internal_memory::commands
