// What a store call pays for its connection: an idle keyed connection from the store's pool
// (with its probe) against opening and keying a new one, and what opening the store costs, with
// the keyed connections an opening makes (each pays the database's passphrase stretching).
// Run with --benchmark_repetitions=N to get medians.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "data/store/data_store.hpp"
#include "data/store/internal/store_connection.hpp"
#include "data/store/sql/connection.hpp"
#include "platform/keychain.hpp"

namespace {

using vask::data::store::DataStore;

// A data root and a Keychain file store in a fresh temporary folder, removed afterwards.
class BenchRoot {
 public:
  BenchRoot() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vask-store-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    auto keychain = vask::platform::open_keychain_file_store(folder_ / "keychain");
    if (!keychain) std::abort();
    keychain_ = *keychain;
  }
  ~BenchRoot() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  BenchRoot(const BenchRoot&) = delete;
  BenchRoot& operator=(const BenchRoot&) = delete;

  std::filesystem::path data_dir() const { return folder_ / "data"; }

  std::optional<DataStore> open() const {
    auto store = DataStore::open_with_logger(data_dir(), nullptr, keychain_);
    if (!store) return std::nullopt;
    return std::move(*store);
  }

 private:
  std::filesystem::path folder_;
  std::shared_ptr<vask::platform::Keychain> keychain_;
};

void BM_PooledStoreConnection(benchmark::State& state) {
  const BenchRoot root;
  const std::optional<DataStore> store = root.open();
  if (!store) {
    state.SkipWithError("the store did not open");
    return;
  }
  for (auto _ : state) {
    auto connection = vask::data::store::open_store_connection(*store);
    if (!connection) state.SkipWithError("connection failed");
    benchmark::DoNotOptimize(connection);
  }
}
BENCHMARK(BM_PooledStoreConnection)->Unit(benchmark::kMicrosecond);

// The reference: every call opens, keys and probes a connection of its own.
void BM_FreshKeyedConnection(benchmark::State& state) {
  const BenchRoot root;
  const std::optional<DataStore> store = root.open();
  if (!store) {
    state.SkipWithError("the store did not open");
    return;
  }
  const vask::foundation::SecretString key(std::string(64, '0'));
  // The handle does not hand out its key, so the reference keys a database file of its own.
  const std::filesystem::path file = root.data_dir() / "reference.sqlite";
  {
    auto setup = vask::data::store::open_keyed_connection(file, key);
    if (!setup || !setup->execute_batch("CREATE TABLE t(x)")) {
      state.SkipWithError("reference database failed");
      return;
    }
  }
  for (auto _ : state) {
    auto connection = vask::data::store::open_keyed_connection(file, key);
    if (!connection || !vask::data::store::probe_connection(*connection)) {
      state.SkipWithError("connection failed");
    }
    benchmark::DoNotOptimize(connection);
  }
}
BENCHMARK(BM_FreshKeyedConnection)->Unit(benchmark::kMillisecond);

void BM_FirstOpening(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto root = std::make_unique<BenchRoot>();
    state.ResumeTiming();
    auto store = root->open();
    if (!store) state.SkipWithError("the store did not open");
    state.PauseTiming();
    store.reset();
    root.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstOpening)->Unit(benchmark::kMillisecond)->Iterations(3);

// From the call to a store ready for its first call, on an existing database.
void BM_LaterOpening(benchmark::State& state) {
  const BenchRoot root;
  if (!root.open()) {
    state.SkipWithError("the store did not open");
    return;
  }
  const std::uint64_t keyed_before = vask::data::store::keyed_connections_opened();
  for (auto _ : state) {
    auto store = root.open();
    if (!store) state.SkipWithError("the store did not open");
    benchmark::DoNotOptimize(store);
  }
  state.counters["keyed_connections"] = benchmark::Counter(
      static_cast<double>(vask::data::store::keyed_connections_opened() - keyed_before),
      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LaterOpening)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
