// Compiling a 3,000 x 20 financial sheet with 32 formula rows (an aggregate, then 31 totals each
// over all earlier formula rows) and proving it with the full read-back check, against unpacking
// the same package and hashing its bytes. The counter cost_vs_unpack_and_hash is the first time
// divided by the second, both measured in the same run (goal: at most 30), under the heap policy
// the product applies at start.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "execution/compilers/xlsx_compiler/workbook_read_back.hpp"
#include "execution/compilers/xlsx_compiler/xlsx_compile.hpp"
#include "foundation/digest.hpp"
#include "foundation/office_zip.hpp"
#include "foundation/process_allocator.hpp"

namespace vask::execution::compilers::xlsx_compiler {
namespace {

FinancialSheet large_sheet() {
  FinancialSheet sheet;
  sheet.sheetName = "Ledger";
  sheet.headers.push_back({"Item", FinancialColumnFormat::Text, true});
  for (int c = 1; c < 20; ++c) {
    sheet.headers.push_back({"Amount " + std::to_string(c), FinancialColumnFormat::Currency, false});
  }
  for (int r = 0; r < 3000; ++r) {
    std::vector<FinancialCell> row{{std::string("Line item ") + std::to_string(r)}};
    // Small amounts: the 31st total doubles its predecessor thirty times.
    for (int c = 1; c < 20; ++c) row.push_back({(r % 7 + c) * 0.01});
    sheet.rows.push_back(std::move(row));
  }
  std::vector<std::string> all_rows;
  for (int r = 1; r <= 3000; ++r) all_rows.push_back("source_row_" + std::to_string(r));
  sheet.formulas.push_back({TypedFinancialFormulaRow{
      "f0", "Subtotal", {FinancialCalculation::Aggregate{FinancialAggregateFunction::Sum, "Amount 1", all_rows}}}});
  std::vector<std::string> earlier{"f0"};
  for (int k = 1; k < 32; ++k) {
    const std::string id = "f" + std::to_string(k);
    sheet.formulas.push_back(
        {TypedFinancialFormulaRow{id, "Total " + std::to_string(k), {FinancialCalculation::TotalOf{"Amount 1", earlier}}}});
    earlier.push_back(id);
  }
  return sheet;
}

void CompileAndVerifyWorkbook(benchmark::State& state) {
  const FinancialSheet sheet = large_sheet();
  auto first = compile(sheet, {});
  if (!first) {
    state.SkipWithError(first.error().message.c_str());
    return;
  }
  const std::string reference = first->bytes;
  double work_seconds = 0.0;
  double reference_seconds = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto compiled = compile(sheet, {});
    benchmark::DoNotOptimize(verify_workbook_semantics(compiled->bytes, sheet, {}));
    const auto middle = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(foundation::office_zip::read_zip(reference));
    benchmark::DoNotOptimize(foundation::sha256_hex(reference));
    const auto end = std::chrono::steady_clock::now();
    work_seconds += std::chrono::duration<double>(middle - start).count();
    reference_seconds += std::chrono::duration<double>(end - middle).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reference.size()));
  if (reference_seconds > 0.0) {
    state.counters["cost_vs_unpack_and_hash"] = work_seconds / reference_seconds;
  }
}
BENCHMARK(CompileAndVerifyWorkbook)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vask::execution::compilers::xlsx_compiler

// The program's heap policy, as the product applies it.
int main(int argc, char** argv) {
  vask::foundation::configure_process_allocator();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
