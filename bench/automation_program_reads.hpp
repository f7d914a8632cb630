// Runs the Apple-app automation program once per iteration, as its runner starts it, on a read
// request whose stores lie in `home` ("Maildir", "Notes", "Pictures"), and reports the time per
// run divided by `reference_seconds` as the counter `counter`.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/child_process.hpp"

namespace vask::bench {

inline void run_automation_reads(benchmark::State& state, std::string_view record,
                                 const std::filesystem::path& home, double reference_seconds,
                                 const char* counter) {
  foundation::ChildProcessOptions options;
  options.command.program = VASK_APPLE_AUTOMATION_PATH;
  options.standard_input = R"({"request":)" + std::string(record) + R"(,"mailRoot":")" +
                           (home / "Maildir").string() +
                           R"(","sendmailPath":"/usr/sbin/sendmail","notesRoot":")" +
                           (home / "Notes").string() + R"(","picturesRoot":")" +
                           (home / "Pictures").string() + R"("})";
  options.max_output_bytes = 2'097'153;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto outcome = foundation::run_child_process(options);
    if (!outcome || !outcome->status.succeeded()) return state.SkipWithError("the read failed");
    benchmark::DoNotOptimize(outcome);
  }
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  const double seconds = elapsed.count() / static_cast<double>(state.iterations());
  if (reference_seconds > 0.0) state.counters[counter] = seconds / reference_seconds;
}

}  // namespace vask::bench
