// The plain markdown the Word resolution accepts: "#" to "###" headings, ">" callouts, "-", "*"
// and "+" bullets, pipe tables with a dashed separator row (in a table line "\|" is a literal
// "|"), and one paragraph per other line. A first level-1 heading before any content is the
// document title.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/compilers/office_models/executive_section.hpp"
#include "foundation/error.hpp"

namespace vask::execution::compilers::docx_compiler {

inline constexpr std::size_t kMaxExecutiveMarkdownCharacters = 1'536'000;

struct ParsedExecutiveMarkdown {
  std::optional<std::string> title;
  std::vector<ExecutiveSection> sections;
};

// Errors (code executive_document_invalid): "executive document markdown is invalid" (blank,
// longer than 1,536,000 characters after trimming, or holding U+0000), "executive document
// markdown table is too wide", "executive document markdown has no body".
foundation::Result<ParsedExecutiveMarkdown> parse_executive_markdown(std::string_view markdown);

}  // namespace vask::execution::compilers::docx_compiler
