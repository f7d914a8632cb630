// Streaming a 1 MiB answer envelope full of escapes through DirectResponseJsonStream in 1-, 16- and
// 64-byte chunks, against one decode of the whole value with the strict reader. Each streaming run
// reports cost_vs_one_decode: its time per envelope divided by WholeValueDecode's time per decode,
// which runs first in the same process. The goal is at most 5.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "foundation/json_reader.hpp"
#include "turns/answers/direct_response_stream.hpp"

namespace vask::turns::answers {
namespace {

constexpr std::size_t kEnvelopeBytes = 1024 * 1024;

// The escaped body of the finalResponse string: line breaks, quotes, backslashes, a surrogate
// pair and plain words, repeated to about 1 MiB.
const std::string& escaped_body() {
  static const std::string body = [] {
    const std::string piece = R"(line\n\"quoted\" back\\slash \ud83d\ude00 caf\u00e9 )";
    std::string text;
    while (text.size() + piece.size() < kEnvelopeBytes) text += piece;
    return text;
  }();
  return body;
}

const std::string& envelope() {
  static const std::string text =
      R"({"finalResponse":")" + escaped_body() + R"(","followUpSuggestions":["a","b"]})";
  return text;
}

double seconds_per_decode = 0.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void WholeValueDecode(benchmark::State& state) {
  const std::string literal = "\"" + escaped_body() + "\"";
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto decoded = foundation::read_json(literal);
    if (!decoded) return state.SkipWithError(decoded.error().message.c_str());
    benchmark::DoNotOptimize(decoded);
  }
  seconds_per_decode = seconds_since(start) / static_cast<double>(state.iterations());
}
BENCHMARK(WholeValueDecode)->Unit(benchmark::kMillisecond);

void StreamedEnvelope(benchmark::State& state) {
  const auto chunk = static_cast<std::size_t>(state.range(0));
  const std::string& text = envelope();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    DirectResponseJsonStream stream;
    std::size_t streamed = 0;
    for (std::size_t at = 0; at < text.size(); at += chunk) {
      if (auto delta = stream.push(std::string_view(text).substr(at, chunk))) {
        streamed += delta->size();
      }
    }
    benchmark::DoNotOptimize(streamed);
  }
  const double seconds = seconds_since(start) / static_cast<double>(state.iterations());
  if (seconds_per_decode > 0.0) state.counters["cost_vs_one_decode"] = seconds / seconds_per_decode;
}
BENCHMARK(StreamedEnvelope)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::turns::answers
