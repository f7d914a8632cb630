// How a long user message is tidied before it is put into a model's prompt.
#pragma once

#include <string>

#include "data/chat_records.hpp"

namespace vask::turns {

// The message's content; for a user message with `reformat` set that is at least 512 bytes long
// and holds no "```": mostly structured lines (bullets, short "key:" lines; at least four lines,
// at least half of them structured) come back trimmed with inner white space collapsed and blank
// lines dropped; prose of at least 80 words comes back one sentence per line.
std::string model_history_content(const data::ChatMessageRecord& message, bool reformat);

}  // namespace vask::turns
