#include "turns/runtime/explicit_tag_pick.hpp"

#include <algorithm>
#include <optional>

namespace vask::turns::runtime {
namespace {

using explicit_tags::ExplicitTagId;

bool is_source_role(ExplicitTagId tag) {
  return tag == ExplicitTagId::search || tag == ExplicitTagId::contact;
}

bool listed(std::span<const std::string> ids, std::string_view id) {
  return std::ranges::find(ids, id) != ids.end();
}

}  // namespace

std::vector<std::string> explicit_tag_capability_pick(
    const explicit_tags::ExplicitTagBindingV1& binding,
    std::span<const std::string> required_capability_ids,
    std::span<const std::string> mod_capability_ids) {
  std::vector<std::string> picked;
  if (binding.mod_tag) {
    for (const std::string& id : required_capability_ids) {
      if (listed(mod_capability_ids, id)) picked.push_back(id);
    }
    return picked;
  }
  std::optional<ExplicitTagId> source;
  std::optional<ExplicitTagId> primary;
  for (ExplicitTagId tag : binding.tags) {
    auto& slot = is_source_role(tag) ? source : primary;
    if (!slot) slot = tag;
  }
  for (const auto& slot : {source, primary}) {
    if (!slot) continue;
    for (std::string_view id : explicit_tags::tag_capability_ids(*slot)) {
      if (listed(required_capability_ids, id)) {
        picked.emplace_back(id);
        break;
      }
    }
  }
  return picked;
}

}  // namespace vask::turns::runtime
