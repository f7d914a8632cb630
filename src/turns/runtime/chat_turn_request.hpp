// The checks every chat turn request passes before any work starts, and the digest that ties
// stored routing and stored results to the exact request.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "turns/chat_turn_error.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::runtime {

inline constexpr std::size_t kMaxIdentifierBytes = 160;
inline constexpr std::size_t kMaxPromptBytes = 16384;
inline constexpr std::size_t kMaxTurnAttachments = 5;
inline constexpr std::size_t kMaxFolderPathBytes = 8192;

// Checks identifiers, prompt, attachment ids, folder selection and the surface bindings, in that
// order, and stops at the first refusal. Errors, all at stage "preflight" with the request's turn
// id: turn_request_invalid, turn_prompt_invalid, turn_attachment_count_invalid,
// turn_attachment_identity_invalid, turn_folder_selection_invalid,
// turn_quick_action_binding_invalid, turn_surface_binding_invalid,
// turn_explicit_tag_surface_invalid, turn_explicit_tag_binding_invalid,
// turn_quick_launcher_binding_invalid.
std::expected<void, ChatTurnError> validate_request(const SubmitChatTurnRequest& request);

// 64 lower-case hex digits naming the request's content: the operation id and thinking level do
// not enter it, and the binding's tags count in registry order whatever order they were given.
std::string turn_request_digest(const SubmitChatTurnRequest& request);

// Exactly 64 characters, each 0-9 or a-f.
bool is_canonical_sha256(std::string_view text);

}  // namespace vask::turns::runtime
