// The argument schema of an executive Word proposal written as a source-backed document: blocks
// that cite evidence by identifier and an evidence section. States shape and limits only; it
// validates nothing itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "foundation/json.hpp"

namespace vask::execution::compilers {

// A fresh schema. With `evidence_ids` the cited identifiers are limited to them (an enum in the
// given order, duplicates kept; an empty list admits none); without, any identifier of 1 to 160
// characters.
foundation::Json source_backed_docx_model_schema(
    const std::optional<std::vector<std::string>>& evidence_ids);

}  // namespace vask::execution::compilers
