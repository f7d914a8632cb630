// Validation and digest of the turn snapshot. Failures carry the code "turn_snapshot_invalid"
// and a fixed English message (for a bad identifier it names the field); callers embed that
// message in their own errors.
#pragma once

#include <string>
#include <string_view>

#include "foundation/error.hpp"
#include "routing/contracts.hpp"

namespace vask::routing {

inline constexpr std::string_view kTurnSnapshotInvalid = "turn_snapshot_invalid";
inline constexpr std::string_view kUserPromptSegmentId = "user-prompt";

// Succeeds when `value` is a snapshot machine value (at most 160 bytes, not blank, no control
// character); otherwise "turn snapshot has invalid <field_name>".
foundation::Status require_machine_value(std::string_view field_name, std::string_view value);

// Checks the snapshot's bounds in a fixed order and returns the first failure: schema version,
// identifiers, prompt (at most 16384 bytes), recent context (8 entries, 8192 bytes), recent
// conversation (16 messages, 8192 bytes), attachments (16, unique ids, SHA-256 digests), source
// labels (unique, with a "user-prompt" label binding the exact prompt bytes), and local-only
// never together with cloud-permitted.
foundation::Status validate_turn_snapshot(const TurnSnapshot& snapshot);

// Validates the snapshot, then returns the SHA-256 of turn_snapshot_text as 64 lower-case hex
// digits.
foundation::Result<std::string> turn_snapshot_digest(const TurnSnapshot& snapshot);

}  // namespace vask::routing
