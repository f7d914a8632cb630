// The cost of listing the artifact index, which hashes every indexed file again under the write
// lock, against hashing the same files alone. ListArtifacts reports cost_vs_hashing: its time per
// listing of 200 indexed 64 KiB files divided by HashFilesAlone's, which runs first in the same
// process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/store/artifacts/artifact_index.hpp"
#include "data/store/artifacts/artifact_projection.hpp"
#include "data/store/data_store.hpp"
#include "foundation/digest.hpp"
#include "foundation/file_digest.hpp"
#include "platform/keychain.hpp"

namespace vask::data::store {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 200;
constexpr std::size_t kFileBytes = 64 * 1024;

struct Bench {
  DataStore store;
  std::vector<fs::path> files;
};

// One store holding 200 indexed files, in a fresh private folder removed at exit.
const Bench& bench() {
  static const Bench made = [] {
    std::string pattern =
        (fs::temp_directory_path() / "vask-artifact-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    static const fs::path folder = fs::canonical(pattern);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    });
    auto keychain = platform::open_keychain_file_store(folder / "keychain");
    if (!keychain) std::abort();
    auto opened = DataStore::open_with_logger(folder / "data", nullptr, *keychain);
    if (!opened) std::abort();
    std::vector<fs::path> files;
    for (int i = 0; i < kFiles; ++i) {
      const fs::path file = folder / fmt::format("file-{}.bin", i);
      const std::string bytes(kFileBytes, static_cast<char>('a' + i % 26));
      std::ofstream(file, std::ios::binary) << bytes;
      const foundation::Json facts = {{"canonicalPath", file.string()},
                                      {"contentSha256", foundation::sha256_hex(bytes)},
                                      {"byteCount", bytes.size()}};
      foundation::Json observed = facts;
      observed["regularFile"] = true;
      const artifact_store::ArtifactReceipt receipt{
          "artifacts.create", fmt::format("receipt_{}", i), true, facts,
          foundation::Json{{"verified", true}, {"observed", observed}}, 1};
      if (!artifact_store::project_verified_artifact_bound(*opened, receipt, std::nullopt,
                                                           std::nullopt)) {
        std::abort();
      }
      files.push_back(file);
    }
    return Bench{std::move(*opened), std::move(files)};
  }();
  return made;
}

double hashing_seconds = 0.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void HashFilesAlone(benchmark::State& state) {
  const Bench& setup = bench();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const fs::path& file : setup.files) {
      auto digest = foundation::sha256_file_hex(file);
      if (!digest) return state.SkipWithError("unreadable file");
      benchmark::DoNotOptimize(*digest);
    }
  }
  hashing_seconds = seconds_since(start) / static_cast<double>(state.iterations());
}
BENCHMARK(HashFilesAlone)->Unit(benchmark::kMillisecond);

void ListArtifacts(benchmark::State& state) {
  const Bench& setup = bench();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto listed = artifact_store::list_artifacts(setup.store, std::nullopt, std::nullopt);
    if (!listed || listed->size() != kFiles) return state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(*listed);
  }
  const double seconds = seconds_since(start) / static_cast<double>(state.iterations());
  if (hashing_seconds > 0.0) state.counters["cost_vs_hashing"] = seconds / hashing_seconds;
}
BENCHMARK(ListArtifacts)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::data::store
