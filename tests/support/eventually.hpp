// Waiting in tests for what another thread brings about.
#pragma once

#include <chrono>
#include <thread>

namespace vask::test_support {

// Long enough that reaching it means something hung.
inline constexpr std::chrono::seconds kHung{30};

// Polls `predicate` every millisecond: true once it holds, false when kHung passes first.
template <class Predicate>
bool eventually(Predicate predicate) {
  const auto deadline = std::chrono::steady_clock::now() + kHung;
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace vask::test_support
