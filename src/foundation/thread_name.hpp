// Thread names as Linux keeps them (visible in ps, top and debuggers): at most 15 bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vask::foundation {

inline constexpr std::size_t kMaxThreadNameBytes = 15;

// The longest prefix of `name` that fits in 15 bytes without splitting a UTF-8 character.
std::string_view truncate_thread_name(std::string_view name) noexcept;

// Names the calling thread with `name`, cut by truncate_thread_name. Best effort: a name the
// system refuses leaves the thread's name unchanged.
void set_current_thread_name(std::string_view name);

// The calling thread's name as the system holds it.
std::string current_thread_name();

}  // namespace vask::foundation
