// Binding copied phrases to a request: 49 headings "a…ab" of 4,096 bytes, none of which occurs,
// against a request of 64 KiB of "a", so every phrase is tried at all four tiers. The reference
// run maps the request once per tier. BindingFortyNinePhrases reports cost_vs_mapping: its time
// per structure divided by the reference time; the goal is at most 10.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "foundation/json.hpp"
#include "turns/selection/request_fact_binding.hpp"
#include "turns/selection/requested_structure.hpp"

namespace vask::turns::selection {
namespace {

using Tier = RequestFactNormalizationTierV1;

const std::string& request() {
  static const std::string text(64 * 1024, 'a');
  return text;
}

double seconds_per_mapping = 0.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void MappingOncePerTier(benchmark::State& state) {
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    MappedRequestText mapped(request());
    for (const Tier tier :
         {Tier::exact_byte_match, Tier::unicode_nfc, Tier::nfc_whitespace_collapsed,
          Tier::nfc_whitespace_collapsed_case_fold}) {
      benchmark::DoNotOptimize(mapped.at(tier).data());
    }
  }
  seconds_per_mapping = seconds_since(start) / static_cast<double>(state.iterations());
}
BENCHMARK(MappingOncePerTier)->Unit(benchmark::kMillisecond);

void BindingFortyNinePhrases(benchmark::State& state) {
  foundation::Json headings = foundation::Json::array();
  for (int i = 0; i < 49; ++i) {
    headings.push_back(foundation::Json::object({{"value", std::string(4095, 'a') + "b"}}));
  }
  const foundation::Json answer = foundation::Json::object(
      {{"requestedStructure", foundation::Json::object({{"headings", headings}})}});
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto parsed = parse_requested_office_structure(answer, request());
    if (!parsed || parsed->reductions.size() != 49) return state.SkipWithError("unexpected result");
    benchmark::DoNotOptimize(parsed);
  }
  const double seconds = seconds_since(start) / static_cast<double>(state.iterations());
  if (seconds_per_mapping > 0.0) state.counters["cost_vs_mapping"] = seconds / seconds_per_mapping;
}
BENCHMARK(BindingFortyNinePhrases)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::turns::selection
