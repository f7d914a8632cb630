// The option objects of a work plan's evidencePlan and deliverablePlan: closed objects fixed by
// one constant whose description tells the model when to choose it. Each builder returns a new
// value and cannot fail.
#pragma once

#include <string>
#include <vector>

#include "foundation/json.hpp"

namespace vask::turns::selection {

enum class EvidenceAuthority {
  current_request,
  public_bounded,
  trusted_turn_state,
  private_project
};

// {"type": "null"}.
foundation::Json null_schema();

// The option of `authority`. `document_ids` is read only for private_project, which demands
// exactly one of them.
foundation::Json evidence_option(EvidenceAuthority authority,
                                 const std::vector<std::string>& document_ids);

foundation::Json conversation_option();
foundation::Json markdown_table_option();  // with tableColumns
foundation::Json word_option();            // office_document with the Word requestedStructure
foundation::Json excel_option();           // office_document with the Excel requestedStructure
foundation::Json native_action_option(const std::vector<std::string>& native_action_ids);
foundation::Json scheduled_workflow_option();

}  // namespace vask::turns::selection
