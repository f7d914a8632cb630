#include "workflow/contracts/proposal_records.hpp"

#include <utility>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::workflow::contracts {
namespace {

template <class T>
foundation::Result<T> read_record_text(std::string_view text) {
  foundation::JsonReadLimits limits;
  limits.max_depth = kProposalMaxDepth;
  foundation::Result<foundation::Json> json = foundation::read_json(text, limits);
  if (!json) return std::unexpected(std::move(json.error()));
  return foundation::read_json_value<T>(*json);
}

}  // namespace

foundation::Result<WorkflowContentProposal> read_workflow_content_proposal(std::string_view text) {
  return read_record_text<WorkflowContentProposal>(text);
}

foundation::Result<WorkflowAuthoringDefinition> WorkflowAuthoringDefinition::from_json(
    std::string_view text) {
  return read_record_text<WorkflowAuthoringDefinition>(text);
}

std::string WorkflowAuthoringDefinition::to_json() const {
  return foundation::write_compact_json(foundation::write_json_value(*this));
}

}  // namespace vask::workflow::contracts
