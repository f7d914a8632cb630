// The identity of one Apple-app action (its turn, proposed action and idempotency key, and for
// actions granted one an isolated qualification root) and the text rule that every accepted
// Apple-app text value passes. A context is checked once when built; resolution copies its
// identifiers into the effect descriptor without checking them again.
//
// Thread safety: everything here is free of shared state.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "execution/apple_apps/contracts/apple_apps_error.hpp"

namespace vask::execution::apple_apps::contracts {

template <class T>
using AppleAppsResult = std::expected<T, AppleAppsError>;

inline constexpr std::size_t kMaxContextIdentifierBytes = 512;
inline constexpr std::size_t kMaxQualificationRootScalars = 4096;

struct AppleAppsEffectContext {
  std::string turn_id;             // the effect's originTurnId
  std::string proposed_action_id;  // the effect's proposedActionId
  std::string idempotency_key;     // the effect's idempotencyKey
  // The canonical path of an existing directory; required by "apple.mail.send".
  std::optional<std::string> qualification_root;

  // A context without qualification root; the identifiers are stored as given, untrimmed.
  // Errors: InvalidRequest naming the first identifier, in the order turn_id,
  // proposed_action_id, idempotency_key, that is longer than 512 bytes, blank after trimming
  // Unicode white space or holds a control character (U+0000..U+001F, U+007F..U+009F).
  static AppleAppsResult<AppleAppsEffectContext> create(std::string_view turn_id,
                                                        std::string_view proposed_action_id,
                                                        std::string_view idempotency_key);

  // As create(); then a given root must pass the text rule with 4,096 scalar values, name an
  // existing directory that is not itself a symbolic link, and canonicalise; the canonical path
  // (invalid UTF-8 replaced by U+FFFD) becomes the root. Makes two file-system calls when a root
  // is given. Errors: create()'s, then InvalidRequest "qualification_root".
  static AppleAppsResult<AppleAppsEffectContext> with_qualification_root(
      std::string_view turn_id, std::string proposed_action_id, std::string idempotency_key,
      std::optional<std::string> qualification_root);

  friend bool operator==(const AppleAppsEffectContext&, const AppleAppsEffectContext&) = default;
};

// The text rule: `text` fails when it is blank after trimming Unicode white space, has more than
// `max_scalars` Unicode scalar values as written, or holds U+0000, U+001E or U+001F. Other
// control characters, tabs and line breaks pass. Errors: InvalidRequest naming `field`.
AppleAppsResult<void> validate_machine(std::string_view field, std::string_view text,
                                       std::size_t max_scalars);

}  // namespace vask::execution::apple_apps::contracts
