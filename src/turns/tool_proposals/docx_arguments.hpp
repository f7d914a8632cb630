// The executive Word deliverable's arguments as the content model wrote them (a Markdown string,
// an array of sections, a request wrapped in "document" or "report", sections keyed by heading,
// members under alias names, a source-backed document with fields at the wrong level) turned into
// one canonical Word request object.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "foundation/json.hpp"
#include "turns/tool_proposals/tool_proposal_error.hpp"

namespace vask::turns::tool_proposals {

// The canonical Word request: "title", "contentMarkdown" or "sections" (sections win),
// "outputFilename", "pageCount", each only when set, "openAfterCreate" (false unless the model
// wrote true), "sourceBackedDocument", "evidenceContract", "sourceLinks" when given, then every
// member no step consumed, in the order written. The user's request text
// overrides the file name (one ".docx" name it holds) and the page count ("exactly 3 pages").
// Normalising a result again gives it back unchanged.
// Errors: capability_not_accepted when a wrapper names another capability; invalid_arguments for
// null, a boolean or a number, and for arguments holding more than metadata that leave neither
// sections, Markdown content nor a source-backed document.
ToolProposalResult<foundation::Json> normalize_docx_model_arguments(foundation::Json arguments,
                                                                    std::string_view request_text);

// The canonical section objects of one model-written section ({"heading", "headingLevel",
// "paragraphs", "bullets", "callout", "table", "pageBreakBefore"}, members present only when
// found); an object of free names gives one section per member. Empty when nothing usable.
std::vector<foundation::Json> normalize_docx_section_value(foundation::Json section);

// {"heading", "paragraphs"} of a heading and a value with texts; nothing when the trimmed heading
// is empty or the value holds no text.
std::optional<foundation::Json> docx_section_from_heading_content(std::string_view heading,
                                                                  const foundation::Json& content);

// Whether `text` reads like document prose: its lines that are not blank, not "#" headings and
// not made only of spaces, "-", ":" and "|" hold together at least 40 characters.
bool looks_like_document_content(std::string_view text);

}  // namespace vask::turns::tool_proposals
