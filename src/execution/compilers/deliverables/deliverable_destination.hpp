// The rules every Office deliverable shares: the folder it is written to, an acceptable or
// generated file name, the declared effect of writing it bound to its turn, and its artifact id.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "execution/arguments/resolved_execution_arguments.hpp"
#include "execution/direct/native_executor.hpp"
#include "execution/effects/effect_descriptor.hpp"

namespace vask::execution::compilers {

inline constexpr std::string_view kDeliverableDataClass = "user_content";
inline constexpr std::size_t kMaxOutputFilenameBytes = 255;

template <class T>
using DeliverableResult = std::expected<T, std::string>;

// The turn binding of one deliverable: turn id, proposed action id, idempotency key. Each is not
// blank, at most 512 bytes and free of control characters; stored as given.
class DeliverableEffectContext {
 public:
  // Error: "deliverable effect context is invalid".
  static DeliverableResult<DeliverableEffectContext> make(std::string turn_id,
                                                          std::string proposed_action_id,
                                                          std::string idempotency_key);

  const std::string& turn_id() const { return turn_id_; }
  const std::string& proposed_action_id() const { return proposed_action_id_; }
  const std::string& idempotency_key() const { return idempotency_key_; }

 private:
  DeliverableEffectContext(std::string turn, std::string action, std::string key)
      : turn_id_(std::move(turn)), proposed_action_id_(std::move(action)),
        idempotency_key_(std::move(key)) {}

  std::string turn_id_;
  std::string proposed_action_id_;
  std::string idempotency_key_;
};

// The text trimmed of white space, or nothing when absent or blank.
std::optional<std::string> nonempty(std::optional<std::string> text);

// The requested folder (trimmed) when given and not blank, else "$HOME/Downloads", in canonical
// form. Errors: "deliverable destination root is unavailable" (no HOME); canonical_root's texts.
DeliverableResult<std::filesystem::path> resolve_destination_root(
    const std::optional<std::string>& requested);

// One plain name of at most 255 bytes without control characters whose extension is
// `extension` in any ASCII case. Errors: "relative path contains an unsupported component",
// "deliverable output filename is invalid".
DeliverableResult<void> validate_output_filename(std::string_view name,
                                                 std::string_view extension);

// A file name made of the title's letters and digits: words joined by "_", each starting upper
// case; "VASK_Deliverable" when nothing is left. The stem stops growing at 80 characters and
// never passes 250 bytes, so the name stays a valid file name.
std::string generated_output_filename(std::string_view title, std::string_view extension);

// The resolved arguments with the effect of writing `target` into `root`: one reversible local
// file, bound to the context and the arguments' digest. Error: the digest's error text.
DeliverableResult<std::pair<arguments::ResolvedExecutionArguments, effects::EffectDescriptorV0>>
effect(DeliverableEffectContext context, const std::filesystem::path& root,
       const std::filesystem::path& target, arguments::ResolvedExecutionArguments arguments);

// "artifact_" and the first 32 hex digits of SHA-256("deliverable:" + path + ":" + digest).
std::string deliverable_artifact_id(std::string_view path, std::string_view content_digest);

// A path as text, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// A failure whose code and message are both `code`.
direct::NativeExecutionFailure failure(std::string_view code, bool outcome_unknown);

}  // namespace vask::execution::compilers
