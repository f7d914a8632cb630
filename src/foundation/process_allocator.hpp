// The process-wide heap policy, applied once at the top of main before any thread starts. Large
// buffers (Office packages, parsed parts) are taken from the heap and freed memory stays with the
// process, so a repeated large job does not map, fault in and return the same pages every time.
#pragma once

namespace vask::foundation {

// Sets glibc's trim and mmap thresholds. Requires: no other thread is running yet.
void configure_process_allocator();

}  // namespace vask::foundation
