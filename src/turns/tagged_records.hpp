// The variant tag of MCP server manifests (a tagged record, read with foundation/record_tagged.hpp)
// and a small record nested in stored JSON.
#pragma once

#include <array>

#include "foundation/record_enum.hpp"
#include "inference/contracts/completion_receipt.hpp"

namespace vask::turns {

enum class RawManifestKind { local_stdio, remote_https };

constexpr auto enum_texts(RawManifestKind) {
  using enum RawManifestKind;
  return std::to_array<foundation::EnumText<RawManifestKind>>(
      {{local_stdio, "local_stdio"}, {remote_https, "remote_https"}});
}

// Prompt-cache figures of one local completion, as the content-model worker reports them.
using LocalPromptCacheDiagnostics = inference::contracts::LocalPromptCacheDiagnostics;

}  // namespace vask::turns
