// The Office deliverables' resolvers as the tool-proposal family sees them: the Word and workbook
// resolution bound to the proposal's turn, action and idempotency key.
#pragma once

#include <memory>

#include "turns/tool_proposals/artifact_family_resolution.hpp"

namespace vask::turns::pipeline {

std::shared_ptr<tool_proposals::OfficeDeliverablesPort> product_office_deliverables_port();

}  // namespace vask::turns::pipeline
