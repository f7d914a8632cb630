// The three values every file call is bound to: the turn that asked, the proposed action and
// the idempotency key under which it runs at most once.
#pragma once

#include <string>

#include "execution/files/paths/file_resolution_error.hpp"

namespace vask::execution::files::resolver {

inline constexpr std::size_t kMaxFileContextValueBytes = 512;

class FileEffectContext {
 public:
  // Each value must hold something besides white space, be at most 512 bytes and hold no control
  // character (U+0000..U+001F, U+007F..U+009F). Values are kept as given. Error
  // kFilesContextInvalid.
  static FileResult<FileEffectContext> create(std::string origin_turn_id,
                                              std::string proposed_action_id,
                                              std::string idempotency_key);

  const std::string& origin_turn_id() const { return origin_turn_id_; }
  const std::string& proposed_action_id() const { return proposed_action_id_; }
  const std::string& idempotency_key() const { return idempotency_key_; }

 private:
  FileEffectContext(std::string origin_turn_id, std::string proposed_action_id,
                    std::string idempotency_key);

  std::string origin_turn_id_;
  std::string proposed_action_id_;
  std::string idempotency_key_;
};

}  // namespace vask::execution::files::resolver
