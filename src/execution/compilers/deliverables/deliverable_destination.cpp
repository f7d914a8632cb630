#include "execution/compilers/deliverables/deliverable_destination.hpp"

#include <cstdlib>

#include "a6_tools/paths.hpp"
#include "foundation/digest.hpp"
#include "foundation/unicode_scalars.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::execution::compilers {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxContextTextBytes = 512;
constexpr std::size_t kGeneratedStemCharacters = 80;
// Room for "." and the extension within the 255-byte name.
constexpr std::size_t kGeneratedStemMaxBytes = 250;

bool valid_context_text(std::string_view text) {
  return !foundation::trim_white_space(text).empty() && text.size() <= kMaxContextTextBytes &&
         !foundation::has_control_character(text);
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

DeliverableResult<DeliverableEffectContext> DeliverableEffectContext::make(
    std::string turn_id, std::string proposed_action_id, std::string idempotency_key) {
  if (!valid_context_text(turn_id) || !valid_context_text(proposed_action_id) ||
      !valid_context_text(idempotency_key)) {
    return std::unexpected(std::string("deliverable effect context is invalid"));
  }
  return DeliverableEffectContext(std::move(turn_id), std::move(proposed_action_id),
                                  std::move(idempotency_key));
}

std::optional<std::string> nonempty(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  const std::string_view trimmed = foundation::trim_white_space(*text);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

DeliverableResult<fs::path> resolve_destination_root(const std::optional<std::string>& requested) {
  std::string candidate;
  if (auto given = nonempty(requested)) {
    candidate = std::move(*given);
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
      return std::unexpected(std::string("deliverable destination root is unavailable"));
    }
    candidate = (fs::path(home) / "Downloads").string();
  }
  auto root = a6_tools::paths::canonical_root(fs::path(foundation::to_utf8_lossy(candidate)));
  if (!root) return std::unexpected(root.error().message());
  return std::move(*root);
}

DeliverableResult<void> validate_output_filename(std::string_view name,
                                                 std::string_view extension) {
  auto safe = a6_tools::paths::safe_relative(name);
  if (!safe) return std::unexpected(safe.error().message());
  const auto invalid = [] {
    return std::unexpected(std::string("deliverable output filename is invalid"));
  };
  if (safe->has_parent_path()) return invalid();
  if (name.size() > kMaxOutputFilenameBytes) return invalid();
  if (foundation::has_control_character(name)) return invalid();
  const std::string last = safe->filename().string();
  const std::size_t dot = last.rfind('.');
  if (dot == std::string::npos || dot == 0) return invalid();
  const std::string_view found = std::string_view(last).substr(dot + 1);
  if (found.size() != extension.size()) return invalid();
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (ascii_lower(found[i]) != extension[i]) return invalid();
  }
  return {};
}

std::string generated_output_filename(std::string_view title, std::string_view extension) {
  std::string stem;
  std::size_t stem_characters = 0;
  bool separator_pending = false;
  for (const foundation::Utf8Unit& unit : foundation::utf8_units(title)) {
    if (stem_characters >= kGeneratedStemCharacters) break;
    const std::string_view character = title.substr(unit.start, unit.end - unit.start);
    if (!foundation::is_alphabetic_or_numeric(unit.scalar)) {
      separator_pending = true;
      continue;
    }
    std::string piece;
    if (separator_pending && !stem.empty()) {
      piece = "_" + foundation::to_upper_full(character);
    } else if (stem.empty()) {
      piece = foundation::to_upper_full(character);
    } else {
      piece = std::string(character);
    }
    separator_pending = false;
    if (stem.size() + piece.size() > kGeneratedStemMaxBytes) break;
    stem += piece;
    stem_characters = foundation::count_scalar_values(stem);
  }
  if (stem.empty()) stem = "VASK_Deliverable";
  return stem + "." + std::string(extension);
}

DeliverableResult<std::pair<arguments::ResolvedExecutionArguments, effects::EffectDescriptorV0>>
effect(DeliverableEffectContext context, const fs::path& root, const fs::path& target,
       arguments::ResolvedExecutionArguments arguments) {
  auto digest = arguments.digest();
  if (!digest) return std::unexpected(digest.error().message());
  effects::EffectDescriptorV0 descriptor;
  descriptor.schema_version = effects::kEffectSchemaVersion;
  descriptor.operation = arguments.operation;
  descriptor.capability_id = arguments.capability_id;
  descriptor.canonical_resources = {
      effects::CanonicalResource{"private_artifact_root", path_text(root), std::nullopt}};
  descriptor.destinations = {effects::EffectDestination{"file", path_text(target)}};
  descriptor.data_classes = {std::string(kDeliverableDataClass)};
  descriptor.object_count = 1;
  descriptor.blast_radius = 1;
  descriptor.reversibility = effects::Reversibility::reversible;
  descriptor.externality = effects::Externality::local_only;
  descriptor.privilege_level = effects::PrivilegeLevel::standard;
  descriptor.executable_code = false;
  descriptor.origin_turn_id = context.turn_id();
  descriptor.proposed_action_id = context.proposed_action_id();
  descriptor.resolved_argument_digest = std::move(*digest);
  descriptor.idempotency_key = context.idempotency_key();
  return std::pair{std::move(arguments), std::move(descriptor)};
}

std::string deliverable_artifact_id(std::string_view path, std::string_view content_digest) {
  const std::string digest = foundation::sha256_hex("deliverable:" + std::string(path) + ":" +
                                                    std::string(content_digest));
  return "artifact_" + digest.substr(0, 32);
}

std::string path_text(const fs::path& path) { return foundation::to_utf8_lossy(path.string()); }

direct::NativeExecutionFailure failure(std::string_view code, bool outcome_unknown) {
  return direct::NativeExecutionFailure{std::string(code), std::string(code), outcome_unknown};
}

}  // namespace vask::execution::compilers
