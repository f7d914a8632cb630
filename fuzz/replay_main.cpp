// Replays a fuzz target's corpus: each file twice, in name order.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1])) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  if (files.empty()) {
    std::fprintf(stderr, "no corpus in %s\n", argv[1]);
    return 2;
  }
  int differing = 0;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (vask::fuzz::fuzz_outcome(data) != vask::fuzz::fuzz_outcome(data)) {
      std::fprintf(stderr, "%s: two runs differ\n", file.filename().c_str());
      ++differing;
    }
  }
  std::printf("replayed %zu inputs\n", files.size());
  return differing == 0 ? 0 : 1;
}
