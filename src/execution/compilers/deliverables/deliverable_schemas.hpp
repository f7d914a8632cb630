// The JSON Schemas of the two deliverable capabilities: the argument schema the content model
// writes to (per capability), the schema of one worksheet, and the schema of the executor's
// result. Member order is part of each schema. Pure builders; each call returns a fresh value.
#pragma once

#include <string_view>

#include "foundation/json.hpp"

namespace vask::execution::compilers {

// The schema of one worksheet (a FinancialSheet).
foundation::Json financial_sheet_schema();

// The executive document schema or the workbook schema. Requires: one of the two capability ids.
foundation::Json downstream_model_schema(std::string_view capability_id);

// The result schema of the capability's executor. Requires: one of the two capability ids.
foundation::Json output_schema(std::string_view capability_id);

}  // namespace vask::execution::compilers
