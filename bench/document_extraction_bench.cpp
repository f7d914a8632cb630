// Extracting a generated 200-page PDF (text and a small table on every page) with
// DocumentExtractor::extract_bytes, against `pdftotext -layout` on the same bytes, both in the same
// run. The counter speed_vs_pdftotext is the reference's time divided by ours, so that it reads as
// our pages per second over theirs (goal: at least 0.5).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "execution/documents/document_extractor.hpp"
#include "foundation/child_process.hpp"
#include "support/pdf_writer.hpp"

namespace vask::execution::documents {
namespace {

constexpr int kPages = 200;

std::string two_hundred_pages() {
  using test_support::PdfLine;
  std::vector<std::vector<PdfLine>> pages;
  for (int p = 0; p < kPages; ++p) {
    std::vector<PdfLine> page = {PdfLine{{72, "SECTION " + std::to_string(p + 1) + " TERMS"}}};
    for (int line = 0; line < 30; ++line) {
      page.push_back(PdfLine{{72, "The supplier delivers the goods within thirty days of line " +
                                      std::to_string(line) + "."}});
    }
    page.push_back(PdfLine{{72, "Item"}, {250, "Qty"}, {350, "Price"}});
    for (int row = 0; row < 8; ++row) {
      page.push_back(PdfLine{{72, "Part " + std::to_string(row)},
                             {250, std::to_string(row + 1)},
                             {350, std::to_string(row * 3) + ".50"}});
    }
    pages.push_back(std::move(page));
  }
  return test_support::write_pdf(pages);
}

void ExtractPdfAgainstPdftotext(benchmark::State& state) {
  const std::string pdf = two_hundred_pages();
  foundation::ChildProcessOptions reference;
  reference.command.program = "pdftotext";
  reference.command.arguments = {"-layout", "-", "-"};
  reference.standard_input = pdf;
  reference.max_output_bytes = 64 * 1024 * 1024;
  double ours = 0.0;
  double theirs = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto extracted = DocumentExtractor::extract_bytes("bench.pdf", pdf);
    const auto middle = std::chrono::steady_clock::now();
    auto text = foundation::run_child_process(reference);
    const auto end = std::chrono::steady_clock::now();
    if (!extracted || extracted->metadata.summary.page_count != kPages || !text ||
        !text->status.succeeded()) {
      state.SkipWithError("extraction or pdftotext failed");
      return;
    }
    ours += std::chrono::duration<double>(middle - start).count();
    theirs += std::chrono::duration<double>(end - middle).count();
  }
  state.SetItemsProcessed(state.iterations() * kPages);
  if (ours > 0.0) state.counters["speed_vs_pdftotext"] = theirs / ours;
}
BENCHMARK(ExtractPdfAgainstPdftotext)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::execution::documents
