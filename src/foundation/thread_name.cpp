#include "foundation/thread_name.hpp"

#include <pthread.h>

namespace vask::foundation {

std::string_view truncate_thread_name(std::string_view name) noexcept {
  if (name.size() <= kMaxThreadNameBytes) return name;
  std::size_t end = kMaxThreadNameBytes;
  // Back up over continuation bytes (10xxxxxx) so the cut falls before a character's lead byte.
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}

void set_current_thread_name(std::string_view name) {
  const std::string terminated(truncate_thread_name(name));
  pthread_setname_np(pthread_self(), terminated.c_str());
}

std::string current_thread_name() {
  char buffer[kMaxThreadNameBytes + 1] = {};
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) != 0) return {};
  return buffer;
}

}  // namespace vask::foundation
