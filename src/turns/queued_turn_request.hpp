// The request of a turn queued from the chat composer: a fresh turn id derived from the session,
// the prompt, the time and a process-wide sequence number, and the operation id derived from it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "turns/submit_request.hpp"

namespace vask::turns {

// The request with the turn id "turn_q_<unixMs>_<sequence>_<12 hex>", the hex digits being the
// start of the SHA-256 of session id, NUL, prompt, NUL, unixMs, NUL, sequence; the operation id
// "operation_" + turn id; session id, prompt and binding unchanged; nothing else set (thinking
// level high). Pure: the same inputs give the same request.
SubmitChatTurnRequest queued_turn_request_at(
    std::string session_id, std::string prompt,
    std::optional<explicit_tags::ExplicitTagBindingV1> explicit_tag_binding,
    std::int64_t unix_ms, std::uint64_t sequence);

// queued_turn_request_at with the current wall-clock time and the next value of the process-wide
// sequence, whose first value is 1. Thread-safe; never fails.
SubmitChatTurnRequest new_queued_turn_request(
    std::string session_id, std::string prompt,
    std::optional<explicit_tags::ExplicitTagBindingV1> explicit_tag_binding);

}  // namespace vask::turns
