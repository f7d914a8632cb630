// The text that `--dump-capabilities` prints: the registry's capability manifest with its digest,
// for people and scripts that check what this build can do.
#pragma once

#include <string>

#include "foundation/error.hpp"
#include "routing/capability_manifest.hpp"

namespace vask::execution {

// Checks every descriptor again, digests the manifest and renders, indented by two spaces and
// ending in a line feed:
//   {"manifestVersion": ..., "manifestDigest": ..., "descriptors": {id: descriptor, ...},
//    "productOnlyCapabilityIds": [...]}
// with descriptors and ids in ascending id order. Errors: the first descriptor's refusal, or the
// digest's.
foundation::Result<std::string> capability_manifest_dump_text(
    const routing::CapabilityManifest& manifest);

}  // namespace vask::execution
