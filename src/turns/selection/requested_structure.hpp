// The Office structure a user literally asked for (title, headings, verbatim sentences, formulas),
// read from a selection answer's requestedStructure with every copied phrase bound to the request
// text, and written into the accepted Office export proposal.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/compilers/deliverable_requests/requested_office_structure.hpp"
#include "foundation/json.hpp"
#include "turns/delivery_contract.hpp"
#include "turns/selection/request_fact_binding.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::selection {

inline constexpr std::size_t kRequestedStructureMaxEntries = 16;

struct ParsedRequestedStructure {
  execution::compilers::RequestedOfficeStructureV1 structure;
  std::vector<RequestFactBindingReceiptV1> bindings;  // in the order the phrases were read
  std::vector<DeliverableReductionV1> reductions;     // likewise
};

// Reads `container["requestedStructure"]`. A phrase that is absent, ambiguous or invalid is
// dropped with a reduction and the rest is still read. No result when the answer is structurally
// wrong: requestedStructure not an object, headings/exactSentences/formulas present but not
// arrays, a phrase not of the form {"value": string}, a formula that is not an object of exactly
// requestPhrase, kind and percentage with a known kind, or more than 16 kept entries of a list.
std::optional<ParsedRequestedStructure> parse_requested_office_structure(
    const foundation::Json& container, std::string_view request);

// When the structure has no title yet and the Word export is chosen, takes the title the model
// wrote into the export arguments (`title`, else the first "# " line of `contentMarkdown`) and
// keeps it only when it binds to the request like any copied phrase.
void normalize_adjacent_document_title(ParsedRequestedStructure& parsed,
                                       const std::optional<foundation::Json>& arguments,
                                       std::string_view request, bool docx_selected);

// Writes the requested file name (as `outputFilename`) and structure (as
// `requestedOfficeStructure`) into the arguments of the envelope's first Office export proposal.
// An envelope without one is left unchanged. Errors (one English sentence): a structure that
// does not fit the export's format, arguments that are not an object, a file name that is not
// one plain path component ending in the export's extension, a structure that cannot be written.
std::expected<void, std::string> bind_requested_office_request(
    tool_proposals::CapabilityToolProposalEnvelope& envelope,
    const std::optional<std::string>& requested_filename,
    const std::optional<execution::compilers::RequestedOfficeStructureV1>& structure);

}  // namespace vask::turns::selection
