// Reading an accepted proposal's arguments into the typed request record of the capability that
// runs it. The readers are strict (the record's own rules: unknown members refused unless the
// record is open, wrong kinds refused, the positional array form accepted) and every failure is
// the one bare InvalidArguments: the reader's text, which may quote the model, is dropped.
#pragma once

#include <utility>

#include "execution/compilers/deliverable_requests/deliverable_requests.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// Reads `arguments` as the record T. Errors: InvalidArguments.
template <foundation::JsonRecord T>
ToolProposalResult<T> from_arguments(foundation::Json arguments) {
  foundation::Result<T> record = foundation::read_json_value<T>(arguments);
  if (!record) return std::unexpected(ToolProposalError::invalid_arguments());
  return std::move(*record);
}

// Reads the canonical Word request. Errors: InvalidArguments, also for an object that carries
// `sourceBackedDocument`, which only the system sets.
ToolProposalResult<execution::compilers::ExecutiveDocxExportRequest> from_docx_arguments(
    foundation::Json arguments);

}  // namespace vask::turns::tool_proposals
