#include "execution/apple_apps/contracts/effect_context.hpp"

#include <filesystem>
#include <system_error>
#include <utility>

#include "foundation/unicode_text.hpp"

namespace vask::execution::apple_apps::contracts {
namespace {

AppleAppsResult<void> validate_identifier(std::string_view field, std::string_view text) {
  if (text.size() > kMaxContextIdentifierBytes ||
      foundation::trim_white_space(text).empty() || foundation::has_control_character(text)) {
    return std::unexpected(AppleAppsError::invalid_request(field));
  }
  return {};
}

// The canonical path of `root`, which must be a real directory, not a link to one.
AppleAppsResult<std::string> canonical_directory(const std::string& root) {
  const auto refused = [] {
    return std::unexpected(AppleAppsError::invalid_request("qualification_root"));
  };
  auto checked = validate_machine("qualification_root", root, kMaxQualificationRootScalars);
  if (!checked) return std::unexpected(std::move(checked.error()));
  std::error_code error;
  const auto status = std::filesystem::symlink_status(root, error);
  if (error || status.type() != std::filesystem::file_type::directory) return refused();
  const std::filesystem::path canonical = std::filesystem::canonical(root, error);
  if (error) return refused();
  return foundation::to_utf8_lossy(canonical.native());
}

}  // namespace

AppleAppsResult<void> validate_machine(std::string_view field, std::string_view text,
                                       std::size_t max_scalars) {
  if (foundation::trim_white_space(text).empty() ||
      foundation::count_scalar_values(text) > max_scalars ||
      text.find_first_of(std::string_view("\x00\x1e\x1f", 3)) != std::string_view::npos) {
    return std::unexpected(AppleAppsError::invalid_request(field));
  }
  return {};
}

AppleAppsResult<AppleAppsEffectContext> AppleAppsEffectContext::create(
    std::string_view turn_id, std::string_view proposed_action_id,
    std::string_view idempotency_key) {
  for (const auto& [field, text] : {std::pair{"turn_id", turn_id},
                                    std::pair{"proposed_action_id", proposed_action_id},
                                    std::pair{"idempotency_key", idempotency_key}}) {
    auto checked = validate_identifier(field, text);
    if (!checked) return std::unexpected(std::move(checked.error()));
  }
  return AppleAppsEffectContext{std::string(turn_id), std::string(proposed_action_id),
                                std::string(idempotency_key), std::nullopt};
}

AppleAppsResult<AppleAppsEffectContext> AppleAppsEffectContext::with_qualification_root(
    std::string_view turn_id, std::string proposed_action_id, std::string idempotency_key,
    std::optional<std::string> qualification_root) {
  auto context = create(turn_id, proposed_action_id, idempotency_key);
  if (!context || !qualification_root) return context;
  auto root = canonical_directory(*qualification_root);
  if (!root) return std::unexpected(std::move(root.error()));
  context->qualification_root = std::move(*root);
  return context;
}

}  // namespace vask::execution::apple_apps::contracts
