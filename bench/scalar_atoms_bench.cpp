// Deriving and verifying the scalar atoms of one 256 KiB evidence text: ordinary prose as the
// reference, then texts built against the scanner (one long digit run, a "1,234,..." chain, a
// long fraction, many currency markers glued to their amounts). Each hostile text reports
// cost_vs_prose: its time per text divided by Prose's, which runs first in the same process. The
// scanner reads at most 65 digits of a number, so the goal is at most 3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "execution/web/observations/scalar_atom_derivation.hpp"
#include "execution/web/retrieval/source_evidence.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::web::observations {
namespace {

constexpr std::size_t kTextBytes = 262144;
constexpr const char* kEvidenceId = "evidence_0123456789abcdef01234567";

// `piece` repeated up to exactly kTextBytes bytes.
std::string filled(std::string_view head, std::string_view piece) {
  std::string text(head);
  while (text.size() < kTextBytes) text += piece;
  text.resize(kTextBytes);
  return text;
}

retrieval::PublicSourceEvidence evidence_of(std::string text) {
  retrieval::PublicSourceEvidence evidence;
  evidence.title = "Benchmark source";
  evidence.canonical_url = "https://example.com/page";
  evidence.canonical_origin = "https://example.com";
  evidence.destination_binding = foundation::sha256_hex(evidence.canonical_url);
  evidence.text_digest = foundation::sha256_hex(text);
  evidence.retrieved_bytes = text.size();
  evidence.text = std::move(text);
  evidence.retrieved_at_unix_ms = 1709253000000;
  return evidence;
}

// Texts by name; each is the argument index of the benchmarks below. Index 0 is the reference.
const std::map<int, std::pair<std::string, retrieval::PublicSourceEvidence>>& texts() {
  static const std::map<int, std::pair<std::string, retrieval::PublicSourceEvidence>> all = {
      {0,
       {"prose", evidence_of(filled("",
                                    "The quiet cafe near the river serves strong coffee, "
                                    "fresh bread and a short menu of seasonal dishes. "))}},
      {1, {"digit_run", evidence_of(filled("", "1"))}},
      {2, {"thousands_chain", evidence_of(filled("1", ",234"))}},
      {3, {"long_fraction", evidence_of(filled("0.", "1"))}},
      {4, {"currency_markers", evidence_of(filled("", "$ 1_"))}},
  };
  return all;
}

std::map<int, double> seconds_per_prose;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Derives the atoms, then verifies what was derived (an empty list when derivation refused).
void derive_and_verify(const retrieval::PublicSourceEvidence& evidence) {
  auto atoms = derive_research_scalar_atoms(kEvidenceId, evidence);
  benchmark::DoNotOptimize(atoms);
  auto verified = verify_research_scalar_atoms(kEvidenceId, evidence,
                                               atoms.value_or(std::vector<ResearchScalarAtom>{}));
  benchmark::DoNotOptimize(verified);
}

void Prose(benchmark::State& state) {
  const auto& [name, evidence] = texts().at(0);
  state.SetLabel(name);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) derive_and_verify(evidence);
  seconds_per_prose[0] = seconds_since(start) / static_cast<double>(state.iterations());
}
BENCHMARK(Prose)->Unit(benchmark::kMicrosecond);

void Hostile(benchmark::State& state) {
  const auto& [name, evidence] = texts().at(static_cast<int>(state.range(0)));
  state.SetLabel(name);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) derive_and_verify(evidence);
  const double seconds = seconds_since(start) / static_cast<double>(state.iterations());
  if (seconds_per_prose[0] > 0.0) state.counters["cost_vs_prose"] = seconds / seconds_per_prose[0];
}
BENCHMARK(Hostile)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vask::execution::web::observations
