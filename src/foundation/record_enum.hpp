// Enumerations that travel as snake_case text. Each enum class has one table, declared beside it
// as a function found by argument-dependent lookup, giving the text of every value:
//
//   enum class Tone { calm, bright };
//   constexpr auto enum_texts(Tone) {
//     using enum Tone;
//     return std::to_array<foundation::EnumText<Tone>>({{calm, "calm"}, {bright, "bright"}});
//   }
//
// A value may be listed more than once to accept an alias; its first text is the one written.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>

namespace vask::foundation {

template <class E>
struct EnumText {
  E value;
  std::string_view text;
};

// An enum class with a text table.
template <class E>
concept TextEnum = std::is_enum_v<E> && requires(E value) { enum_texts(value); };

// Every text of E's table, in table order (the order in which errors list them).
template <TextEnum E>
constexpr auto enum_text_list() {
  constexpr auto table = enum_texts(E{});
  std::array<std::string_view, table.size()> texts{};
  for (std::size_t i = 0; i < table.size(); ++i) texts[i] = table[i].text;
  return texts;
}

// The written text of `value`. Requires: `value` is listed in E's table.
template <TextEnum E>
constexpr std::string_view enum_text(E value) {
  for (const auto& entry : enum_texts(value)) {
    if (entry.value == value) return entry.text;
  }
  return {};
}

// The value whose text (or alias) equals `text` byte for byte; nothing when no entry does.
template <TextEnum E>
constexpr std::optional<E> find_enum(std::string_view text) {
  for (const auto& entry : enum_texts(E{})) {
    if (entry.text == text) return entry.value;
  }
  return std::nullopt;
}

}  // namespace vask::foundation
