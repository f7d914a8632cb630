// The output schema of a selection call whose turn was started from explicit tags (or a mod's
// tag): it confines the model to the capabilities the tags stand for, names each as a constant
// beside its own arguments schema, and asks for a Word structure only for a tagged Word document.
#pragma once

#include "explicit_tags/resolved_explicit_tags.hpp"
#include "foundation/json.hpp"
#include "routing/capability_manifest.hpp"

namespace vask::turns::selection {

// By binding: a mod task's state value or fixed capability arguments; a mod tag without a task:
// a final answer or one allowed capability; one single-capability tag: that capability's bare
// arguments schema; otherwise one branch per offered capability (wrapped in oneOf unless there
// is exactly one). Capabilities missing from `manifest` get a schema no value satisfies. Pure.
foundation::Json explicit_tag_selection_output_schema(
    const explicit_tags::ResolvedExplicitTags& tags, const routing::CapabilityManifest& manifest);

}  // namespace vask::turns::selection
