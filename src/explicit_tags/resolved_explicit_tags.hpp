// The validated explicit tags of a turn as the turn's model calls read them: the binding, its
// primary and source tag, and for a mod's tag the mod and its verified task.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>

#include "explicit_tags/explicit_tags.hpp"
#include "foundation/json.hpp"
#include "mods/mod_catalog_records.hpp"

namespace vask::explicit_tags {

struct ResolvedExplicitTags {
  ExplicitTagBindingV1 binding;  // one or two tags, or one mod tag
  std::optional<ExplicitTagId> primary_tag;
  std::optional<ExplicitTagId> source_tag;
  std::optional<std::string> mod_id;  // present only for a mod's tag
  // Both present when the mod tag names a verified task: its fixed capability and target.
  std::optional<std::string> mod_task_capability_id;
  std::optional<foundation::Json> mod_task_target;
  std::set<std::string, std::less<>> allowed_capability_ids;  // byte order
  std::optional<mods::ModTagRecord> mod_tag;  // the tag record of a mod's tag
};

}  // namespace vask::explicit_tags
