// Registers the two Office deliverables, "deliverables.export_executive_docx" and
// "deliverables.export_financial_xlsx", as model-selectable capabilities: descriptor, schemas,
// executor and verifier.
#pragma once

#include "execution/compilers/deliverables/deliverable_executor.hpp"
#include "execution/direct/direct_execution.hpp"

namespace vask::execution::compilers {

// The Word capability first; stops at the first refusal of the registry and returns it (a
// failing Word registration leaves the workbook unregistered). `opener` serves requests to open
// a written deliverable.
direct::DirectStatus register_deliverable_compilers(direct::DirectExecution& registry,
                                                    OfficeOpener opener);

}  // namespace vask::execution::compilers
