#include "turns/queued_turn_request.hpp"

#include <atomic>
#include <utility>

#include "foundation/clock.hpp"
#include "foundation/digest.hpp"

namespace vask::turns {
namespace {

std::atomic<std::uint64_t> queued_turn_sequence{1};

}  // namespace

SubmitChatTurnRequest queued_turn_request_at(
    std::string session_id, std::string prompt,
    std::optional<explicit_tags::ExplicitTagBindingV1> explicit_tag_binding,
    std::int64_t unix_ms, std::uint64_t sequence) {
  const std::string ms = std::to_string(unix_ms);
  const std::string number = std::to_string(sequence);
  std::string seed = session_id;
  seed.push_back('\0');
  seed.append(prompt).push_back('\0');
  seed.append(ms).push_back('\0');
  seed.append(number);
  SubmitChatTurnRequest request;
  request.turn_id = "turn_q_" + ms + "_" + number + "_" + foundation::sha256_hex(seed).substr(0, 12);
  request.operation_id = "operation_" + request.turn_id;
  request.session_id = std::move(session_id);
  request.prompt = std::move(prompt);
  request.explicit_tag_binding = std::move(explicit_tag_binding);
  return request;
}

SubmitChatTurnRequest new_queued_turn_request(
    std::string session_id, std::string prompt,
    std::optional<explicit_tags::ExplicitTagBindingV1> explicit_tag_binding) {
  const std::uint64_t sequence = queued_turn_sequence.fetch_add(1, std::memory_order_relaxed);
  return queued_turn_request_at(std::move(session_id), std::move(prompt),
                                std::move(explicit_tag_binding), foundation::unix_time_ms_i64(),
                                sequence);
}

}  // namespace vask::turns
