// The clause comparison of five documents of 80 pieces of 6,144 bytes each, with twelve metrics,
// against one normalize_text pass over the same pieces. CompareFiveDocuments reports
// cost_vs_normalize: its time per comparison divided by NormalizeAllViews's, which runs first in
// the same process. The goal is at most 40.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/store/projects/project_document_sources.hpp"
#include "execution/documents/comparison/clause_comparison.hpp"
#include "execution/documents/comparison/text_normalization.hpp"

namespace vask::execution::documents::comparison {
namespace {

constexpr int kDocuments = 5;
constexpr int kViewsPerDocument = 80;
constexpr std::size_t kViewBytes = 6144;

// A section body of exactly kViewBytes: made-up words with contract words among them, a few of
// them changed from one document to the next.
std::string section_body(std::mt19937& random) {
  static const std::vector<std::string> contract = {"payment", "invoice", "due",  "liability",
                                                    "fee",     "rate",    "$120", "net 30",
                                                    "cap",     "price",   "cost", "warranty"};
  std::uniform_int_distribution<int> word(0, 2999);
  std::uniform_int_distribution<int> pick(0, 99);
  std::string text;
  while (text.size() < kViewBytes) {
    const int p = pick(random);
    text += p < 6 ? contract[static_cast<std::size_t>(word(random) % 12)]
                  : fmt::format("w{}x", word(random));
    text += p == 50 ? "; " : " ";
  }
  text.resize(kViewBytes);
  text.back() = 'z';
  return text;
}

struct Bench {
  std::vector<data::store::ProjectDocumentSource> sources;
  std::vector<std::string> views;
  std::vector<std::string> metrics;
};

const Bench& bench() {
  static const Bench made = [] {
    Bench setup;
    std::mt19937 random(11);
    std::vector<std::string> bodies;
    for (int v = 0; v < kViewsPerDocument; ++v) bodies.push_back(section_body(random));
    for (int d = 0; d < kDocuments; ++d) {
      data::store::ProjectDocumentSource source;
      source.record.document_id = fmt::format("project_document_{}", d);
      source.record.display_name = fmt::format("vendor-{}.md", d);
      source.record.sha256 = std::string(64, 'a');
      for (int v = 0; v < kViewsPerDocument; ++v) {
        std::string body = bodies[static_cast<std::size_t>(v)];
        // Each later document changes a word in every section and drops one section.
        if (d > 0) body.replace(static_cast<std::size_t>(100 * d), 4, "edit");
        if (d > 0 && v == d) body = section_body(random);
        SectionIndexEntry entry;
        entry.title = fmt::format("Clause {}", v + 1);
        entry.start_utf8 = source.markdown.size();
        source.markdown += body;
        entry.end_utf8 = source.markdown.size();
        source.markdown += "\n\n";
        source.metadata.sections.push_back(std::move(entry));
        setup.views.push_back(std::move(body));
      }
      setup.sources.push_back(std::move(source));
    }
    for (int m = 0; m < 12; ++m) setup.metrics.push_back(fmt::format("metric {} fee", m));
    return setup;
  }();
  return made;
}

double normalize_seconds = 0.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void NormalizeAllViews(benchmark::State& state) {
  const Bench& setup = bench();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    for (const std::string& view : setup.views) benchmark::DoNotOptimize(normalize_text(view));
  }
  normalize_seconds = seconds_since(start) / static_cast<double>(state.iterations());
}
BENCHMARK(NormalizeAllViews)->Unit(benchmark::kMillisecond);

void CompareFiveDocuments(benchmark::State& state) {
  const Bench& setup = bench();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto result = compute_result("project_bench", setup.sources, {}, setup.metrics);
    if (!result || result->alignments.size() < kViewsPerDocument) {
      return state.SkipWithError("comparison failed");
    }
    benchmark::DoNotOptimize(*result);
  }
  const double seconds = seconds_since(start) / static_cast<double>(state.iterations());
  if (normalize_seconds > 0.0) state.counters["cost_vs_normalize"] = seconds / normalize_seconds;
}
BENCHMARK(CompareFiveDocuments)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::execution::documents::comparison
