// The project document search over 10,000 chunks against FTS5's own bm25() top-12 over the same
// term index. SearchProjectDocuments reports cost_vs_bm25: its time per search divided by
// Bm25TopTwelve's, which runs first in the same process. The goal is at most 3.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "data/store/data_store.hpp"
#include "data/store/journal/accessors.hpp"
#include "data/store/projects/project_document_search.hpp"
#include "data/store/projects/project_documents.hpp"
#include "data/store/projects/project_mutations.hpp"
#include "data/store/sql/row_mapping.hpp"
#include "foundation/digest.hpp"
#include "platform/keychain.hpp"

namespace vask::data::store {
namespace {

namespace fs = std::filesystem;

constexpr int kBatches = 5;
constexpr int kDocumentsPerBatch = 12;
constexpr std::size_t kDocumentBytes = 260'000;
constexpr std::string_view kQuery = "hourly rate payment terms";
constexpr std::string_view kMatch =
    "lexical:\"hourly\" OR lexical:\"rate\" OR lexical:\"payment\" OR lexical:\"term\"";

struct Bench {
  DataStore store;
  std::string project_id;
  std::int64_t chunks = 0;
};

// Text of made-up words with a few contract words among them.
std::string document_text(std::mt19937& random) {
  static const std::vector<std::string> contract = {"hourly", "rate", "payment", "terms",
                                                    "invoice", "fee", "scope", "warranty"};
  std::uniform_int_distribution<int> word(0, 4999);
  std::uniform_int_distribution<int> pick(0, 99);
  std::string text;
  while (text.size() < kDocumentBytes) {
    const int p = pick(random);
    text += p < 3 ? contract[static_cast<std::size_t>(p + word(random) % 3)]
                  : fmt::format("w{}x", word(random));
    text += p == 50 ? ".\n\n" : " ";
  }
  return text;
}

const Bench& bench() {
  static const Bench made = [] {
    std::string pattern = (fs::temp_directory_path() / "vask-search-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    static const fs::path folder = fs::canonical(pattern);
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    });
    auto keychain = platform::open_keychain_file_store(folder / "keychain");
    if (!keychain) std::abort();
    auto opened = DataStore::open_with_logger(folder / "data", nullptr, *keychain);
    if (!opened) std::abort();
    auto project = create_project(*opened, {"op-project", "Bench", "", {}});
    if (!project) std::abort();
    std::mt19937 random(7);
    for (int batch = 0; batch < kBatches; ++batch) {
      std::vector<attachments::contracts::PersistedAttachment> documents;
      for (int i = 0; i < kDocumentsPerBatch; ++i) {
        const std::string text = document_text(random);
        const fs::path staged = folder / fmt::format("staged-{}-{}.txt", batch, i);
        std::ofstream(staged, std::ios::binary) << text;
        attachments::contracts::PersistedAttachment document;
        document.record.display_name = staged.filename().string();
        document.record.media_type = "text/plain";
        document.record.byte_length = text.size();
        document.record.content_digest = foundation::sha256_hex(text);
        document.document_metadata.emplace();
        document.document_metadata->summary.format = execution::documents::DocumentFormat::text;
        document.extracted_text = text;
        document.private_path = staged.string();
        documents.push_back(std::move(document));
      }
      if (!insert_project_documents(*opened, fmt::format("op-import-{}", batch),
                                    project->value.project_id, documents)) {
        std::abort();
      }
    }
    auto chunks = with_connection(*opened, [](Connection& connection) {
      auto counted = query_single_row(connection, "SELECT count(*) FROM project_document_chunks",
                                      [](const Statement& row) { return row.column_i64(0); });
      return counted ? std::expected<std::int64_t, NativeDataError>(*counted)
                     : std::unexpected(counted.error().storage());
    });
    if (!chunks) std::abort();
    return Bench{std::move(*opened), project->value.project_id, *chunks};
  }();
  return made;
}

double bm25_seconds = 0.0;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Bm25TopTwelve(benchmark::State& state) {
  const Bench& setup = bench();
  state.counters["chunks"] = static_cast<double>(setup.chunks);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto top = with_connection(setup.store, [](Connection& connection) {
      auto rows = query_rows(
          connection,
          "SELECT rowid FROM project_document_chunk_terms WHERE project_document_chunk_terms "
          "MATCH ?1 ORDER BY bm25(project_document_chunk_terms) LIMIT 12",
          [](const Statement& row) { return row.column_i64(0); }, kMatch);
      return rows ? std::expected<std::vector<std::int64_t>, NativeDataError>(std::move(*rows))
                  : std::unexpected(rows.error().storage());
    });
    if (!top || top->size() != 12) return state.SkipWithError("bm25 query failed");
    benchmark::DoNotOptimize(*top);
  }
  bm25_seconds = seconds_since(start) / static_cast<double>(state.iterations());
}
BENCHMARK(Bm25TopTwelve)->Unit(benchmark::kMillisecond);

void SearchProjectDocuments(benchmark::State& state) {
  const Bench& setup = bench();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    auto result = search_project_documents(setup.store, setup.project_id, kQuery,
                                           std::chrono::steady_clock::now());
    if (!result || result->citations.size() != 12) return state.SkipWithError("search failed");
    benchmark::DoNotOptimize(*result);
  }
  const double seconds = seconds_since(start) / static_cast<double>(state.iterations());
  if (bm25_seconds > 0.0) state.counters["cost_vs_bm25"] = seconds / bm25_seconds;
}
BENCHMARK(SearchProjectDocuments)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::data::store
