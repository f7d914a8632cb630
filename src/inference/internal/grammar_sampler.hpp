// Preparing grammar-constrained output for one completion on the worker thread: the schema is
// checked again, converted to a GBNF grammar with bounded white space, and compiled into a
// llama.cpp grammar sampler against the loaded vocabulary, with diagnostics of what was built.
#pragma once

#include <expected>
#include <memory>
#include <optional>

#include "inference/contracts/completion_request.hpp"
#include "inference/contracts/structured_output_records.hpp"
#include "inference/contracts/worker_error.hpp"

struct llama_sampler;
struct llama_vocab;

namespace vask::inference::worker {

struct SamplerDeleter {
  void operator()(llama_sampler* sampler) const;
};
using SamplerPtr = std::unique_ptr<llama_sampler, SamplerDeleter>;

struct PreparedStructuredOutput {
  SamplerPtr sampler;  // belongs to this one completion
  contracts::StructuredOutputDiagnostics diagnostics;
};

// Nothing when the completion has no schema. Errors: those of analyze_grammar_compatibility;
// json_schema_invalid when the schema is not a JSON object; grammar_initialization_failed when
// the converter or the grammar sampler refuses it (detail: digests, sizes, stage, no schema
// text).
std::expected<std::optional<PreparedStructuredOutput>, GemmaWorkerError> prepare_structured_output(
    const llama_vocab* vocab, const contracts::ValidatedLocalCompletion& completion);

}  // namespace vask::inference::worker
