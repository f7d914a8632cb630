#include "execution/files/file_effect_context.hpp"

#include <string_view>
#include <utility>

#include "foundation/unicode_text.hpp"

namespace vask::execution::files::resolver {
namespace {

FileStatus check_value(std::string_view value, std::string_view label) {
  if (foundation::trim_white_space(value).empty() || value.size() > kMaxFileContextValueBytes ||
      foundation::has_control_character(value)) {
    return file_error(kFilesContextInvalid,
                      "the file call's " + std::string(label) +
                          " must be 1 to 512 bytes of text without control characters");
  }
  return {};
}

}  // namespace

FileEffectContext::FileEffectContext(std::string origin_turn_id, std::string proposed_action_id,
                                     std::string idempotency_key)
    : origin_turn_id_(std::move(origin_turn_id)),
      proposed_action_id_(std::move(proposed_action_id)),
      idempotency_key_(std::move(idempotency_key)) {}

FileResult<FileEffectContext> FileEffectContext::create(std::string origin_turn_id,
                                                        std::string proposed_action_id,
                                                        std::string idempotency_key) {
  for (const auto& [value, label] : {std::pair<std::string_view, std::string_view>{
                                         origin_turn_id, "turn id"},
                                     {proposed_action_id, "proposed action id"},
                                     {idempotency_key, "idempotency key"}}) {
    if (FileStatus valid = check_value(value, label); !valid) return std::unexpected(valid.error());
  }
  return FileEffectContext(std::move(origin_turn_id), std::move(proposed_action_id),
                           std::move(idempotency_key));
}

}  // namespace vask::execution::files::resolver
