// The reasoning effort a user asks of the content model for one turn, as the turn request reads
// it and as the cloud transport writes it into each provider's request.
#pragma once

#include <array>

#include "foundation/record_enum.hpp"

namespace vask::data {

enum class ThinkingLevel { off, low, medium, high, extra, max, ultra };

constexpr auto enum_texts(ThinkingLevel) {
  using enum ThinkingLevel;
  return std::to_array<foundation::EnumText<ThinkingLevel>>({{off, "off"},
                                                             {low, "low"},
                                                             {medium, "medium"},
                                                             {high, "high"},
                                                             {extra, "extra"},
                                                             {max, "max"},
                                                             {ultra, "ultra"}});
}

}  // namespace vask::data
