#include "foundation/process_allocator.hpp"

#include <malloc.h>

namespace vask::foundation {
namespace {

// Blocks up to this size come from the heap rather than a fresh mapping of their own.
constexpr int kMmapThresholdBytes = 64 * 1024 * 1024;
// The heap keeps up to this much free memory at its top instead of returning it.
constexpr int kTrimThresholdBytes = 256 * 1024 * 1024;

}  // namespace

void configure_process_allocator() {
  ::mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
  ::mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
}

}  // namespace vask::foundation
