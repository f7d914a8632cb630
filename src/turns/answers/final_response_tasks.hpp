// The task texts of the autonomous loop's final-response step, and the test that chooses the
// memory-recall task: a step whose tool results are all successful internal memory reads.
#pragma once

#include <string>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::turns::answers {

// The request is quoted as a JSON string literal inside the task.
std::string memory_final_response_task(std::string_view request);
std::string autonomous_final_response_task(std::string_view request);

// True when `contract`'s "autonomousMessages" holds at least one tool-role message and the
// content of every one is a JSON object with capabilityId "memory.internal.read" and status
// "success".
bool memory_only_final_response(const foundation::Json& contract);

// Whether one autonomous message is a tool-role report of a successful memory read.
bool is_successful_memory_read(const foundation::Json& message);

}  // namespace vask::turns::answers
