// The names a computer action carries: the keys it may press, the directions it may scroll and
// the menu commands it may choose, each with its written text.
#pragma once

#include <array>

#include "foundation/record_enum.hpp"

namespace vask::computer_use {

enum class ComputerKey { return_key, escape, tab, space, delete_key, up, down, left, right };

constexpr auto enum_texts(ComputerKey) {
  using enum ComputerKey;
  return std::to_array<foundation::EnumText<ComputerKey>>({{return_key, "return"},
                                                           {escape, "escape"},
                                                           {tab, "tab"},
                                                           {space, "space"},
                                                           {delete_key, "delete"},
                                                           {up, "up"},
                                                           {down, "down"},
                                                           {left, "left"},
                                                           {right, "right"}});
}

enum class ScrollDirection { up, down, left, right };

constexpr auto enum_texts(ScrollDirection) {
  using enum ScrollDirection;
  return std::to_array<foundation::EnumText<ScrollDirection>>(
      {{up, "up"}, {down, "down"}, {left, "left"}, {right, "right"}});
}

enum class ComputerMenuCommand { Save, SaveAs, NewWindow, CloseWindow };

constexpr auto enum_texts(ComputerMenuCommand) {
  using enum ComputerMenuCommand;
  return std::to_array<foundation::EnumText<ComputerMenuCommand>>({{Save, "save"},
                                                                   {SaveAs, "save_as"},
                                                                   {NewWindow, "new_window"},
                                                                   {CloseWindow, "close_window"}});
}

}  // namespace vask::computer_use
