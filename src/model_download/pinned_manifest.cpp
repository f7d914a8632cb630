// The manifest compiled into the program, generated from pinned_manifest_text.inc.in with the
// build settings VASK_{ASSISTANT_MODEL,ASSISTANT_PROJECTOR,ROUTER_MODEL}_{URL,SHA256,BYTES}. Its
// bytes are part of the router's manifest digest, so any edit of the template, white space
// included, changes that digest. With the settings empty (the default) every artifact is
// unpinned and every file checked against them is refused.
#include "model_download/model_manifest.hpp"

namespace vask::model_supply {

namespace {

constexpr std::string_view kPinnedManifestText =
#include "model_download/pinned_manifest_text.inc"
    ;

}  // namespace

std::string_view pinned_manifest_text() { return kPinnedManifestText; }

}  // namespace vask::model_supply
