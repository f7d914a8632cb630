// A 256 MiB model file fetched from a loopback server through the model downloader (partial file,
// SHA-256 while writing, progress, fsync and rename) against a bare libcurl transfer written to a
// file, in alternating rounds in the same process. Reports download_ratio: the median of the
// downloader's throughput over the bare transfer's (1 means no overhead).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/digest.hpp"
#include "model_supply/model_downloads.hpp"
#include "support/loopback_server.hpp"

namespace vask::model_supply {
namespace {

constexpr std::size_t kFileBytes = 256ULL << 20;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t write_to_file(char* data, std::size_t size, std::size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// Seconds for a plain GET of `url` written to `path`; negative on failure.
double bare_curl_seconds(const std::string& url, const std::filesystem::path& path) {
  CURL* curl = curl_easy_init();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (curl == nullptr || file == nullptr) return -1;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_to_file);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
  const auto start = Clock::now();
  const CURLcode done = curl_easy_perform(curl);
  const bool closed = std::fclose(file) == 0;
  const double seconds = seconds_since(start);
  curl_easy_cleanup(curl);
  return done == CURLE_OK && closed ? seconds : -1;
}

// Seconds for the downloader to fetch, verify and place the artifact; negative on failure.
double downloader_seconds(const std::filesystem::path& root, const ModelManifest& manifest) {
  DownloadSettings settings;
  settings.allow_loopback_http = true;
  ModelDownloads downloads(root, manifest, settings);
  std::promise<DownloadState> finished;
  std::uint64_t reports = 0;
  const auto start = Clock::now();
  auto started = downloads.start(
      "bench.model", [&reports](const DownloadProgress&) { ++reports; },
      [&finished](const DownloadStatus& status) { finished.set_value(status.state); });
  if (!started) return -1;
  const DownloadState state = finished.get_future().get();
  const double seconds = seconds_since(start);
  return state == DownloadState::completed && reports > 0 ? seconds : -1;
}

void ModelDownload(benchmark::State& state) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "vask-download-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return state.SkipWithError("no temporary folder");
  const std::filesystem::path folder(pattern);

  std::string bytes(kFileBytes, '\0');
  std::mt19937_64 generator(3);
  for (std::size_t at = 0; at + 8 <= bytes.size(); at += 8) {
    const std::uint64_t word = generator();
    std::memcpy(bytes.data() + at, &word, 8);
  }
  test_support::LoopbackServer server;
  test_support::ScriptedReply reply;
  reply.content_type = "application/octet-stream";
  reply.pieces = {bytes};
  server.serve("/model.gguf", reply);
  const std::string url = server.origin() + "/model.gguf";
  ModelManifest manifest;
  manifest.schema_version = 1;
  manifest.artifacts.push_back(
      ModelArtifact{"bench.model", "model.gguf", url, foundation::sha256_hex(bytes), kFileBytes});

  std::vector<double> ratios, bare_times, our_times;
  for (auto _ : state) {
    ratios.clear();
    for (int round = 0; round < kRounds; ++round) {
      const double bare = bare_curl_seconds(url, folder / "bare.bin");
      const double ours = downloader_seconds(folder / "models", manifest);
      std::error_code ignored;
      std::filesystem::remove_all(folder / "models", ignored);
      std::filesystem::remove(folder / "bare.bin", ignored);
      if (bare <= 0 || ours <= 0) {
        std::filesystem::remove_all(folder, ignored);
        return state.SkipWithError("a transfer failed");
      }
      ratios.push_back(bare / ours);
      bare_times.push_back(bare);
      our_times.push_back(ours);
    }
  }
  for (auto* values : {&ratios, &bare_times, &our_times}) std::sort(values->begin(), values->end());
  state.counters["download_ratio"] = ratios[ratios.size() / 2];
  state.counters["download_ratio_min"] = ratios.front();
  state.counters["bare_seconds"] = bare_times[bare_times.size() / 2];
  state.counters["downloader_seconds"] = our_times[our_times.size() / 2];
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(ModelDownload)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vask::model_supply
