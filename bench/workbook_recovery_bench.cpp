// The workbook recovery and sheet normaliser on worst-case 128 KiB answers against one strict read
// of a valid 128 KiB JSON text. Each benchmark reports cost_vs_strict_read: its time per input
// divided by the strict read's, both measured in the same run (goal: at most 20).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "foundation/json_reader.hpp"
#include "turns/tool_proposals/workbook_json_recovery.hpp"
#include "turns/tool_proposals/workbook_sheet.hpp"

namespace vask::turns::tool_proposals {
namespace {

constexpr std::size_t kInputBytes = 128 * 1024;

// A valid workbook of about 128 KiB: rows of a text and a number.
std::string valid_workbook_text() {
  std::string rows;
  while (rows.size() < kInputBytes - 64) rows += "[\"Quarterly revenue\",1250.5],";
  rows.pop_back();
  return "{\"headers\":[\"Item\",\"Cost\"],\"rows\":[" + rows + "]}";
}

// Object rows of 64 keys each, about 128 KiB.
std::string object_rows_text() {
  std::string row = "{";
  for (int key = 0; key < 64; ++key) {
    row += "\"k" + std::to_string(key) + "\":" + std::to_string(key) + ",";
  }
  row.back() = '}';
  std::string rows;
  while (rows.size() + row.size() + 32 < kInputBytes) rows += row + ",";
  rows.pop_back();
  return "{\"rows\":[" + rows + "]}";
}

template <class Work>
void run(benchmark::State& state, const std::string& input, Work work) {
  const std::string reference = valid_workbook_text();
  double strict_seconds = 0.0;
  double work_seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(foundation::read_json(reference));
    const auto middle = std::chrono::steady_clock::now();
    work(input);
    const auto end = std::chrono::steady_clock::now();
    strict_seconds += std::chrono::duration<double>(middle - start).count();
    work_seconds += std::chrono::duration<double>(end - middle).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input.size()));
  if (strict_seconds > 0.0) state.counters["cost_vs_strict_read"] = work_seconds / strict_seconds;
}

void recover(const std::string& answer) {
  benchmark::DoNotOptimize(bounded_xlsx_json_value(answer));
}

void normalize_sheet(const std::string& text) {
  auto value = foundation::read_json(text);
  if (value) benchmark::DoNotOptimize(normalize_xlsx_sheet_value(std::move(*value), true));
}

void RecoverOpeningBrackets(benchmark::State& state) {
  run(state, std::string(kInputBytes, '['), recover);
}
BENCHMARK(RecoverOpeningBrackets);

void RecoverOpeningBraces(benchmark::State& state) {
  run(state, std::string(kInputBytes, '{'), recover);
}
BENCHMARK(RecoverOpeningBraces);

void RecoverObjectRows(benchmark::State& state) { run(state, object_rows_text(), recover); }
BENCHMARK(RecoverObjectRows);

void NormalizeObjectRows(benchmark::State& state) {
  run(state, object_rows_text(), normalize_sheet);
}
BENCHMARK(NormalizeObjectRows);

void NormalizeValidWorkbook(benchmark::State& state) {
  run(state, valid_workbook_text(), normalize_sheet);
}
BENCHMARK(NormalizeValidWorkbook);

}  // namespace
}  // namespace vask::turns::tool_proposals
