// The briefing's mail read through the automation program, on a Maildir of 500 messages of about
// 20 KB each: the program started as the runner starts it and reading the newest 200 messages,
// against reading the bytes of those same 200 files in process. ProgramMailRead reports
// cost_vs_file_reads: its time per read divided by FileReads' time, which runs first in the same
// process. Goal: at most 20.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include "automation_program_reads.hpp"
#include "support/maildir_fixture.hpp"
#include "support/temp_dir.hpp"

namespace vask::bench {
namespace {

constexpr std::size_t kMessages = 500;
constexpr std::size_t kScanned = 200;
constexpr std::size_t kPadding = 20 * 1024;

const std::filesystem::path& mail_root() {
  static const test_support::TempDir home;
  static const std::filesystem::path root = [] {
    const auto path = home.path() / "Maildir";
    test_support::write_generated_maildir(path, kMessages, std::nullopt, kPadding);
    return path;
  }();
  return root;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double file_read_seconds = 0.0;

void FileReads(benchmark::State& state) {
  std::vector<std::filesystem::path> newest;
  for (const auto& part : {"cur", "new"}) {
    for (const auto& entry : std::filesystem::directory_iterator(mail_root() / part)) {
      newest.push_back(entry.path());
    }
  }
  std::ranges::sort(newest, [](const auto& a, const auto& b) {
    return std::filesystem::last_write_time(a) > std::filesystem::last_write_time(b);
  });
  newest.resize(kScanned);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& file : newest) {
      std::ifstream in(file, std::ios::binary);
      const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      bytes += text.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  file_read_seconds = seconds_since(start) / static_cast<double>(state.iterations());
}
BENCHMARK(FileReads)->Unit(benchmark::kMillisecond);

void ProgramMailRead(benchmark::State& state) {
  run_automation_reads(
      state,
      R"({"kind":"mailRead","account":null,"mailbox":"INBOX","maxMessages":200,"unreadOnly":false})",
      mail_root().parent_path(), file_read_seconds, "cost_vs_file_reads");
}
BENCHMARK(ProgramMailRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::bench
