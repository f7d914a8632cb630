// The whole parse of a tool-step answer against a fixed turn: never throws, and every receipt it
// returns keeps its invariants and reads back equal from its own JSON.
#include <optional>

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

}  // namespace

std::string fuzz_outcome(std::string_view data) {
  using namespace turns::tool_proposals;
  static const auto context = testing::turn_context(
      {"files.read", "files.list", "demo.tool0", "deliverables.export_executive_docx"},
      "Read ~/Documents/notes.txt please");
  static const auto manifest = testing::manifest_of(
      {"files.read", "files.list", "demo.tool0", "deliverables.export_executive_docx"});
  const foundation::ManualClock clock(1797551999000);
  const ToolProposalParseAttemptV2 attempt =
      parse_tool_proposals_internal_attempt_with_diagnostic_ref(
          data, context, manifest, std::nullopt, false, std::nullopt, clock,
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

}  // namespace vask::fuzz
