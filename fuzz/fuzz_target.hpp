// What every fuzz target provides, and the check it uses for its invariants.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vask::fuzz {

// Runs the code under test on `data` and renders what it produced; equal inputs must give equal
// renderings. Aborts when an invariant breaks.
std::string fuzz_outcome(std::string_view data);

inline void require(bool holds, const char* invariant) {
  if (holds) return;
  std::fprintf(stderr, "invariant broken: %s\n", invariant);
  std::abort();
}

}  // namespace vask::fuzz
