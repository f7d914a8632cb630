// The clause citation of one aligned passage of a document comparison, as the content model is
// shown it: each cell named by its document's display name and section, with its removed and
// added text. Pure.
#pragma once

#include "foundation/json.hpp"

namespace vask::turns::runtime {

// {citationId (the alignment's "alignmentId" or null), title (or null), contentIncluded, cells}.
// A cell is {documentIndex (its position), documentDisplayName (the "displayName" of the first
// document whose "documentId" equals the cell's; a cell without a text id matches the first
// document without one; null when none does), sourceLabel ("<name> - <sectionTitle>", the name
// alone without a section title, else null), changeKind (or null), removedText and addedText (the
// texts of its "removed" and "added" fragments, in order)} and, only when `content_included`, its
// content (or null). A non-array "cells" gives no cells.
foundation::Json comparison_alignment_projection(const foundation::Json& alignment,
                                                 const foundation::Json& documents,
                                                 bool content_included);

}  // namespace vask::turns::runtime
