// The JSON Schema of a capability selection answer when no explicit tag governs the turn: pick one
// native capability, answer at once, or state a typed work plan (where the facts come from, what
// is delivered, the requested length). Built anew for every selection call from two inputs only.
#pragma once

#include <string_view>
#include <vector>

#include "foundation/json.hpp"

namespace vask::turns::selection {

inline constexpr char kExecutiveDocxCapability[] = "deliverables.export_executive_docx";
inline constexpr char kFinancialXlsxCapability[] = "deliverables.export_financial_xlsx";
inline constexpr char kPublicRetrieveCapability[] = "web.public.retrieve";
inline constexpr char kPublicResearchCapability[] = "web.public.research";

// Document capabilities begin with "document."; the Office ones are the two exports above.
bool is_document_capability_id(std::string_view id);
bool is_office_capability_id(std::string_view id);

// The greatest length of a final answer, in Unicode scalars, in every schema and reader.
inline constexpr int kFinalResponseMaxScalars = 65536;

// {"oneOf": [...]} with four to seven branches: the native capability branch (when a selectable
// identifier remains), the final answer branch and the plan branches P1..P5 (P3 and P4 only with
// an Office or native-action deliverable). `capability_ids` are read in order, strings only,
// duplicates kept; of `trusted_fact_ids` only emptiness matters. Every object is closed and keeps
// its keys in the order the model is meant to see them. Cannot fail.
foundation::Json native_capability_selection_output_schema(
    std::vector<foundation::Json> capability_ids, std::vector<foundation::Json> trusted_fact_ids);

}  // namespace vask::turns::selection
