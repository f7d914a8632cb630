// The compact argument schema of the financial workbook deliverable that the content model is
// shown: header objects, at most 24 columns and 128 rows, flat formula records. The workbook
// normaliser widens what the model writes into the deliverable's own arguments.
#pragma once

#include "foundation/json.hpp"

namespace vask::turns::tool_proposals {

// A fresh copy of the schema; members stand in their fixed order.
foundation::Json compact_xlsx_model_schema();

}  // namespace vask::turns::tool_proposals
