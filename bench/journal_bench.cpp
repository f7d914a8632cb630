// The cost of a journaled write against a raw autocommit insert of one row on one open connection
// of the same store. JournaledWrite reports cost_vs_raw_insert: its time per write divided by
// RawAutocommitInsert's, which runs first in the same process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "data/store/data_store.hpp"
#include "data/store/internal/store_connection.hpp"
#include "data/store/journal/mutation_journal.hpp"
#include "platform/keychain.hpp"

namespace vask::data::store {
namespace {

struct BenchNote {
  std::string id;
  std::string text;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    return open_record("BenchNote", required(&BenchNote::id, "id"),
                       required(&BenchNote::text, "text"));
  }
};

constexpr const char* kInsertNote = "INSERT INTO bench_notes(id, text) VALUES(?1, ?2)";
constexpr std::string_view kNoteText = "a note of ordinary length for a benchmark row";

// One store for the whole run, in a fresh private folder removed at exit.
const DataStore& bench_store() {
  static const DataStore store = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vask-journal-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    static const std::filesystem::path folder = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    auto keychain = platform::open_keychain_file_store(folder / "keychain");
    if (!keychain) std::abort();
    auto opened = DataStore::open_with_logger(folder / "data", nullptr, *keychain);
    if (!opened) std::abort();
    auto connection = open_store_connection(*opened);
    if (!connection ||
        !connection->execute_batch("CREATE TABLE bench_notes(id TEXT PRIMARY KEY, text TEXT)")) {
      std::abort();
    }
    return std::move(*opened);
  }();
  return store;
}

double raw_seconds_per_insert = 0.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RawAutocommitInsert(benchmark::State& state) {
  auto connection = open_store_connection(bench_store());
  if (!connection) return state.SkipWithError("no connection");
  auto insert = connection->prepare(kInsertNote);
  if (!insert) return state.SkipWithError("cannot prepare");
  static std::int64_t next = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::string id = fmt::format("raw_{}", next++);
    SqlStatus done = insert->bind_all(std::string_view(id), kNoteText);
    if (done) done = insert->execute();
    if (done) done = insert->reset();
    if (!done) return state.SkipWithError(done.error().message.c_str());
  }
  raw_seconds_per_insert = seconds_since(start) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RawAutocommitInsert)->Unit(benchmark::kMicrosecond);

void JournaledWrite(benchmark::State& state) {
  const DataStore& store = bench_store();
  static std::int64_t next = 0;
  auto body = [](const MutationContext& context) -> std::expected<BenchNote, NativeDataError> {
    SqlResult<Statement> insert = context.connection.prepare(kInsertNote);
    if (!insert) return std::unexpected(insert.error().storage());
    SqlStatus done = insert->bind_all(context.entity_id, kNoteText);
    if (done) done = insert->execute();
    if (!done) return std::unexpected(done.error().storage());
    return BenchNote{std::string(context.entity_id), std::string(kNoteText)};
  };
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const std::string operation_id = fmt::format("bench-op-{}", next++);
    foundation::Json request = foundation::Json::object();
    request["text"] = std::string(kNoteText);
    auto written = mutate<BenchNote>(store, operation_id, "note.create", "note", request, body);
    if (!written) return state.SkipWithError(written.error().text().c_str());
  }
  const double seconds_per_write = seconds_since(start) / static_cast<double>(state.iterations());
  state.SetItemsProcessed(state.iterations());
  if (raw_seconds_per_insert > 0.0) {
    state.counters["cost_vs_raw_insert"] = seconds_per_write / raw_seconds_per_insert;
  }
}
BENCHMARK(JournaledWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vask::data::store
