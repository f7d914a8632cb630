#include "turns/tool_proposals/typed_arguments.hpp"

namespace vask::turns::tool_proposals {

ToolProposalResult<execution::compilers::ExecutiveDocxExportRequest> from_docx_arguments(
    foundation::Json arguments) {
  if (arguments.is_object() && arguments.contains("sourceBackedDocument")) {
    return std::unexpected(ToolProposalError::invalid_arguments());
  }
  return from_arguments<execution::compilers::ExecutiveDocxExportRequest>(std::move(arguments));
}

}  // namespace vask::turns::tool_proposals
