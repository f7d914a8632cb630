// The manifest compiled into the program. Its bytes are part of the router's manifest digest, so
// any edit here, white space included, changes that digest.
//
// This build carries no release size or SHA-256 for the assistant files, so both artifacts are
// unpinned and every file checked against them is refused.
#include "model_download/model_manifest.hpp"

namespace vask::model_supply {

namespace {

constexpr std::string_view kPinnedManifestText = R"({
  "schemaVersion": 1,
  "artifacts": [
    {
      "id": "assistant.gemma-4-e2b.q4_0",
      "fileName": "gemma-4-e2b-it-qat-q4_0.gguf",
      "sha256": null,
      "byteLength": null
    },
    {
      "id": "assistant.gemma-4-e2b.mmproj",
      "fileName": "gemma-4-e2b-it-mmproj.gguf",
      "sha256": null,
      "byteLength": null
    }
  ]
}
)";

}  // namespace

std::string_view pinned_manifest_text() { return kPinnedManifestText; }

}  // namespace vask::model_supply
