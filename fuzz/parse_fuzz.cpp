// The whole parse of a tool-step answer against two fixed turns: never throws, and every receipt it
// returns keeps its invariants and reads back equal from its own JSON.
#include <optional>
#include <string>
#include <vector>

#include "foundation/clock.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "fuzz_target.hpp"
#include "turns/tool_proposals/deliverable_argument_models.hpp"
#include "turns/tool_proposals/proposal_fixtures.hpp"
#include "turns/tool_proposals/tool_proposal_parsing.hpp"

namespace vask::fuzz {
namespace {

template <class Receipt>
std::string checked_receipt(const std::optional<Receipt>& receipt) {
  if (!receipt) return "none";
  const foundation::Json written = foundation::write_json_value(*receipt);
  const auto read = foundation::read_json_value<Receipt>(written);
  require(read.has_value() && *read == *receipt, "a receipt reads back equal");
  return foundation::write_compact_json(written);
}

// One answer of a turn: its outcome and both receipts.
std::string turn_outcome(std::string_view data, const routing::TurnExecutionContext& context,
                         const routing::CapabilityManifest& manifest,
                         std::optional<std::string_view> structured_output_source) {
  using namespace turns::tool_proposals;
  const foundation::ManualClock clock(1797551999000);
  const ToolProposalParseAttemptV2 attempt =
      parse_tool_proposals_internal_attempt_with_diagnostic_ref(
          data, context, manifest, std::nullopt, false, structured_output_source, clock,
          deliverable_argument_models());
  if (attempt.schema_projection_reconstruction) {
    require(attempt.schema_projection_reconstruction->validate(),
            "the reconstruction receipt is valid");
  }
  std::string outcome = attempt.outcome
                            ? foundation::write_compact_json(
                                  foundation::write_json_value(*attempt.outcome))
                            : attempt.outcome.error().debug_rendering();
  return outcome + "|" + checked_receipt(attempt.schema_projection_reconstruction) + "|" +
         checked_receipt(attempt.transport_envelope_normalization);
}

}  // namespace

// Each answer is parsed for two turns: one offering several tools, and one offering the Word
// export alone with structured output, where a source-backed document is reconstructed.
std::string fuzz_outcome(std::string_view data) {
  using namespace turns::tool_proposals;
  static const std::vector<std::string> several = {"files.read", "files.list", "demo.tool0",
                                                   "deliverables.export_executive_docx"};
  static const std::vector<std::string> word_export = {"deliverables.export_executive_docx"};
  static const auto several_context =
      testing::turn_context(several, "Read ~/Documents/notes.txt please");
  static const auto several_manifest = testing::manifest_of(several);
  static const auto word_context = testing::turn_context(word_export, "Write the Q3 brief");
  static const auto word_manifest = testing::manifest_of(word_export);
  return turn_outcome(data, several_context, several_manifest, std::nullopt) + "||" +
         turn_outcome(data, word_context, word_manifest, "structured-output");
}

}  // namespace vask::fuzz
