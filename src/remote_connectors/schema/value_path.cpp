#include "remote_connectors/schema/internal/value_path.hpp"

#include <ranges>
#include <vector>

#include "foundation/diagnostic_field_name.hpp"

namespace vask::remote_connectors::schema {

std::string ValuePath::text() const {
  std::vector<const ValuePath*> steps;
  for (const ValuePath* step = this; step->parent_ != nullptr; step = step->parent_) {
    steps.push_back(step);
  }
  std::string text = "$";
  for (const ValuePath* step : steps | std::views::reverse) {
    text += '/';
    text += step->index_ == kMemberStep
                ? foundation::privacy_safe_diagnostic_field_name(step->name_)
                : std::to_string(step->index_);
  }
  return text;
}

}  // namespace vask::remote_connectors::schema
