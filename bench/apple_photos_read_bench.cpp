// The photos read through the automation program, the newest 50 of a tree of 20,000 files in
// nested folders, against a bare std::filesystem walk of the same tree with one status call per
// entry. ProgramPhotosRead reports cost_vs_walk: its time per read divided by BareWalk's time,
// which runs first in the same process. Goal: at most 3.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>

#include "automation_program_reads.hpp"
#include "support/temp_dir.hpp"

namespace vask::bench {
namespace {

constexpr int kFolders = 200;
constexpr int kFilesPerFolder = 100;

const std::filesystem::path& pictures() {
  static const test_support::TempDir home;
  static const std::filesystem::path root = [] {
    const auto path = home.path() / "Pictures";
    for (int folder = 0; folder < kFolders; ++folder) {
      const auto dir = path / ("20" + std::to_string(10 + folder % 15)) / ("event-" + std::to_string(folder));
      std::filesystem::create_directories(dir);
      for (int file = 0; file < kFilesPerFolder; ++file) {
        std::ofstream(dir / ("IMG_" + std::to_string(file) + (file % 5 == 0 ? ".mp4" : ".jpg")))
            << "x";
      }
    }
    return path;
  }();
  return root;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double walk_seconds = 0.0;

void BareWalk(benchmark::State& state) {
  const auto& root = pictures();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
      struct stat status{};
      if (::lstat(entry.path().c_str(), &status) == 0 && S_ISREG(status.st_mode)) ++files;
    }
    benchmark::DoNotOptimize(files);
  }
  walk_seconds = seconds_since(start) / static_cast<double>(state.iterations());
}
BENCHMARK(BareWalk)->Unit(benchmark::kMillisecond);

void ProgramPhotosRead(benchmark::State& state) {
  run_automation_reads(state, R"({"kind":"photosRead","maxPhotos":50})", pictures().parent_path(),
                       walk_seconds, "cost_vs_walk");
}
BENCHMARK(ProgramPhotosRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::bench
