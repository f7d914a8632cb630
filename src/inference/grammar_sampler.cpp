#include "inference/internal/grammar_sampler.hpp"

#include <llama.h>

#include <string>
#include <utility>

#include "context_capacity/turn_token_budget.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "inference/internal/gbnf_converter.hpp"
#include "inference/structured_output.hpp"

namespace vask::inference::worker {
namespace {

using context_capacity::saturate_u32;

GemmaWorkerError initialization_failure(const std::string& schema, const std::string& payload,
                                        std::size_t grammar_bytes, std::uint64_t largest) {
  return GemmaWorkerError::with_detail(
      WorkerErrorKind::grammar_initialization_failed,
      "schema_sha256=" + foundation::sha256_hex(schema) +
          " schema_bytes=" + std::to_string(schema.size()) +
          " constraint_payload_kind=json_schema constraint_payload_bytes=" +
          std::to_string(payload.size()) + " grammar_bytes=" + std::to_string(grammar_bytes) +
          " largest_bounded_repetition=" + std::to_string(largest) +
          " backend=" + std::string(grammar_backend_identity()) +
          " stage=constraint_initialization");
}

}  // namespace

void SamplerDeleter::operator()(llama_sampler* sampler) const { llama_sampler_free(sampler); }

std::expected<std::optional<PreparedStructuredOutput>, GemmaWorkerError> prepare_structured_output(
    const llama_vocab* vocab, const contracts::ValidatedLocalCompletion& completion) {
  if (!completion.json_schema) return std::nullopt;
  const std::string& schema = *completion.json_schema;
  auto largest = analyze_grammar_compatibility(schema);
  if (!largest) return std::unexpected(largest.error());
  auto parsed = foundation::read_json(schema);
  if (!parsed || !parsed->is_object()) {
    return std::unexpected(GemmaWorkerError(WorkerErrorKind::json_schema_invalid));
  }
  const std::string payload = foundation::write_compact_json(*parsed);
  const auto grammar = convert_json_schema_to_gbnf(payload, kMaxWhiteSpaceRun);
  if (!grammar) return std::unexpected(initialization_failure(schema, payload, 0, *largest));
  SamplerPtr sampler(llama_sampler_init_grammar(vocab, grammar->c_str(), "root"));
  if (!sampler) {
    return std::unexpected(initialization_failure(schema, payload, grammar->size(), *largest));
  }

  contracts::StructuredOutputDiagnostics diagnostics;
  const auto& projection = completion.grammar_projection;
  diagnostics.authoritative_schema_sha256 =
      projection ? projection->authoritative_schema_sha256
                 : completion.authoritative_json_schema_sha256.value_or(
                       foundation::sha256_hex(schema));
  diagnostics.grammar_projection_sha256 =
      projection ? projection->grammar_projection_sha256 : foundation::sha256_hex(schema);
  diagnostics.grammar_projection_bytes =
      projection ? projection->grammar_projection_bytes : saturate_u32(schema.size());
  diagnostics.emitted_gbnf_sha256 = foundation::sha256_hex(*grammar);
  diagnostics.grammar_bytes = saturate_u32(grammar->size());
  diagnostics.constraint_payload_kind = contracts::StructuredOutputConstraintPayloadKind::json_schema;
  diagnostics.constraint_payload_sha256 = foundation::sha256_hex(payload);
  diagnostics.constraint_payload_bytes = saturate_u32(payload.size());
  diagnostics.schema_identifier =
      completion.schema_identifier.value_or(std::string(contracts::kDefaultSchemaIdentifier));
  diagnostics.converter_identity = std::string(gbnf_converter_identity());
  diagnostics.stripped_constraint_count = projection ? projection->stripped_constraint_count : 0;
  diagnostics.stripped_constraint_digest =
      projection ? projection->stripped_constraint_digest : foundation::sha256_hex("[]");
  if (projection) diagnostics.stripped_constraints = projection->stripped_constraints;
  diagnostics.largest_bounded_repetition = saturate_u32(*largest);
  diagnostics.backend_identity = std::string(grammar_backend_identity());
  diagnostics.initialization_stage = std::string(contracts::kConstraintInitialized);
  return PreparedStructuredOutput{std::move(sampler), std::move(diagnostics)};
}

}  // namespace vask::inference::worker
