// What of a memory read reaches the content model: the records within a content budget, saying
// what was left out, and a tool message carrying such a projection shrunk to a byte budget.
// Neither fails: each yields nothing and its caller decides.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/json.hpp"

namespace vask::internal_memory::runtime {

inline constexpr std::size_t kMemoryProjectionContentBudget = 16000;
inline constexpr std::size_t kMemoryToolMessageBudget = 16384;

// The read result's records delivered in order until 16000 content bytes are spent (the last one
// cut on a UTF-8 boundary), with the counts, the delivered bytes and the full result's digest.
// Nothing when `read_result` is not a MemoryReadResult.
std::optional<foundation::Json> memory_read_model_projection(const foundation::Json& read_result);

// `message` (JSON text of an object whose "result" is a read projection) as compact JSON of at
// most `budget` bytes: records are cut or dropped from the end of result.records and the counts
// in "result" kept true. Nothing when the text is not JSON or cannot be shrunk to fit.
std::optional<std::string> bounded_memory_tool_message(std::string_view message,
                                                       std::size_t budget);

}  // namespace vask::internal_memory::runtime
