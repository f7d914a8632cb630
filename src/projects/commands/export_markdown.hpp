// The Markdown the Word exports hand to the Word deliverable: a reviewed comparison (executive
// summary, vendor matrix as a table, clause redline) with its title, and a cited answer
// (question, claims with their citation labels, cited sources). Pure functions; cannot fail.
#pragma once

#include <string>
#include <string_view>

#include "execution/documents/comparison/comparison_records.hpp"
#include "projects/commands/cited_answer.hpp"

namespace vask::projects::commands {

using execution::documents::comparison::DocumentComparisonResult;

// "Document Comparison: " and the display names joined with " vs. ".
std::string comparison_title(const DocumentComparisonResult& comparison);

// One table cell: "|" escaped as "\|", each CR and LF a space, trimmed.
std::string markdown_cell(std::string_view text);

// Only matrix cells are escaped; titles, clause bodies and fragments are inserted as they are.
std::string comparison_markdown(const DocumentComparisonResult& comparison, std::string_view title);

// Nothing in the answer is escaped.
std::string answer_markdown(const ProjectDocumentAnswerResult& answer);

}  // namespace vask::projects::commands
