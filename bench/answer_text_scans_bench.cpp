// The scans of a finished answer against one pass over the same text: the web links that a
// failure explanation may show (markdown_cited_http_urls) and the removal of reasoning tags
// (sanitize_assistant_response), each on texts built to make a rescanning implementation
// quadratic. Each check reports cost_vs_one_pass: its time per text divided by OnePass's time on
// that text, which runs first in the same process. The goal is at most 10.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <string>

#include "turns/answers/markdown_links.hpp"
#include "turns/answers/response_sanitising.hpp"

namespace vask::turns::answers {
namespace {

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  text.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Texts by name; each is the argument index of the benchmarks below.
const std::map<int, std::pair<std::string, std::string>>& texts() {
  static const std::map<int, std::pair<std::string, std::string>> all = {
      {0, {"unmatched_brackets", std::string(131072, '[')}},
      {1, {"unclosed_code_spans", repeated("`` ` ", 65536)}},
      {2, {"reference_markers", repeated("]:http:", 65536)}},
      {3, {"closing_parentheses", "https://x.example/" + std::string(131072, ')')}},
      {4, {"empty_think_blocks", repeated("<think></think>", 32768)}},
      {5, {"nested_stray_tags", repeated("</th", 32768) + repeated("ink>", 32768)}},
  };
  return all;
}

std::map<int, double> seconds_per_pass;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One pass over the text: an ASCII-lowered copy.
void OnePass(benchmark::State& state) {
  const auto& [name, text] = texts().at(static_cast<int>(state.range(0)));
  state.SetLabel(name);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::string lowered(text);
    for (char& c : lowered) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    benchmark::DoNotOptimize(lowered);
  }
  seconds_per_pass[static_cast<int>(state.range(0))] =
      seconds_since(start) / static_cast<double>(state.iterations());
}
BENCHMARK(OnePass)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

template <class Check>
void measure(benchmark::State& state, Check check) {
  const int index = static_cast<int>(state.range(0));
  const auto& [name, text] = texts().at(index);
  state.SetLabel(name);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(check(text));
  const double seconds = seconds_since(start) / static_cast<double>(state.iterations());
  if (seconds_per_pass[index] > 0.0) {
    state.counters["cost_vs_one_pass"] = seconds / seconds_per_pass[index];
  }
}

void CitedUrls(benchmark::State& state) {
  measure(state, [](const std::string& text) { return markdown_cited_http_urls(text); });
}
BENCHMARK(CitedUrls)->DenseRange(0, 3)->Unit(benchmark::kMicrosecond);

void Sanitise(benchmark::State& state) {
  measure(state, [](const std::string& text) { return sanitize_assistant_response(text); });
}
BENCHMARK(Sanitise)->DenseRange(4, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vask::turns::answers
