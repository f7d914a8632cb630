// The cost of `uniqueItems` on a large array against reading the same array with the strict
// reader. UniqueItemsCheck reports cost_vs_strict_reader: its time per check divided by
// StrictReaderRead's time per read, which runs first in the same process.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "remote_connectors/schema/value_validation.hpp"

namespace vask::remote_connectors::schema {
namespace {

using foundation::Json;

constexpr std::size_t kItems = 100'000;

const Json& distinct_strings() {
  static const Json array = [] {
    Json strings = Json::array();
    for (std::size_t i = 0; i < kItems; ++i) strings.push_back(fmt::format("item-{:06}", i));
    return strings;
  }();
  return array;
}

double reader_seconds_per_read = 0.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void StrictReaderRead(benchmark::State& state) {
  const std::string text = foundation::write_compact_json(distinct_strings());
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto read = foundation::read_json(text);
    if (!read) return state.SkipWithError(read.error().message.c_str());
    benchmark::DoNotOptimize(read);
  }
  reader_seconds_per_read = seconds_since(start) / static_cast<double>(state.iterations());
}
BENCHMARK(StrictReaderRead)->Unit(benchmark::kMillisecond);

void UniqueItemsCheck(benchmark::State& state) {
  const Json& value = distinct_strings();
  const Json schema = {{"type", "array"}, {"uniqueItems", true}};
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto checked = validate_value_against_schema(value, schema);
    if (!checked) return state.SkipWithError(checked.error().diagnostic.c_str());
  }
  const double seconds_per_check = seconds_since(start) / static_cast<double>(state.iterations());
  if (reader_seconds_per_read > 0.0) {
    state.counters["cost_vs_strict_reader"] = seconds_per_check / reader_seconds_per_read;
  }
}
BENCHMARK(UniqueItemsCheck)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::remote_connectors::schema
