// Extraction of the JSON in a model answer against one lexing pass over the same bytes (a
// string-aware bracket count). Each benchmark reports cost_vs_lexing: the extraction's time per
// answer divided by the lexing pass's, both measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "turns/tool_proposals/json_extraction.hpp"

namespace vask::turns::tool_proposals {
namespace {

constexpr std::size_t kDegenerateBytes = 128 * 1024;

std::size_t lexing_pass(std::string_view text) {
  std::size_t brackets = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[' || c == '}' || c == ']') {
      ++brackets;
    }
  }
  return brackets;
}

std::string typical_answer(std::size_t bytes) {
  std::string rows;
  while (rows.size() < bytes) rows += "[\"Quarterly revenue\",1250.5,\"note: {draft}\"],";
  rows.pop_back();
  return "Here is the proposal you asked for:\n```json\n{\"schemaVersion\":1,\"proposals\":[{"
         "\"capabilityId\":\"deliverables.export_financial_xlsx\",\"arguments\":{\"rows\":[" +
         rows + "]}}]}\n```\nLet me know if anything should change.";
}

std::string repeated(std::string_view unit, std::size_t bytes) {
  std::string text;
  while (text.size() + unit.size() <= bytes) text += unit;
  return text;
}

void run(benchmark::State& state, const std::string& text) {
  double lexing_seconds = 0.0;
  double extraction_seconds = 0.0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(lexing_pass(text));
    auto middle = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(bounded_tool_proposal_json(text));
    auto end = std::chrono::steady_clock::now();
    lexing_seconds += std::chrono::duration<double>(middle - start).count();
    extraction_seconds += std::chrono::duration<double>(end - middle).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  if (lexing_seconds > 0.0) state.counters["cost_vs_lexing"] = extraction_seconds / lexing_seconds;
}

void TypicalAnswer(benchmark::State& state) {
  run(state, typical_answer(static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(TypicalAnswer)->Arg(1024)->Arg(20 * 1024);

void OpeningBrackets(benchmark::State& state) {
  run(state, std::string(kDegenerateBytes, '['));
}
BENCHMARK(OpeningBrackets);

void BracketsInsideAString(benchmark::State& state) {
  run(state, "[\"" + std::string(kDegenerateBytes, '[') + "\" x]");
}
BENCHMARK(BracketsInsideAString);

void UnclosedNumberList(benchmark::State& state) {
  run(state, repeated("[1,", kDegenerateBytes) + "x");
}
BENCHMARK(UnclosedNumberList);

void NestedInvalidStructures(benchmark::State& state) {
  const std::size_t half = kDegenerateBytes / 2;
  run(state, std::string(half, '[') + "x" + std::string(half, ']'));
}
BENCHMARK(NestedInvalidStructures);

}  // namespace
}  // namespace vask::turns::tool_proposals
