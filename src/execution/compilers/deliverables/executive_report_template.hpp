// The four sections of the built-in executive report, used when a Word request gives neither
// sections nor markdown.
#pragma once

#include <string_view>
#include <vector>

#include "execution/compilers/office_models/executive_section.hpp"

namespace vask::execution::compilers {

// The template; the opening paragraph names `title`.
std::vector<docx_compiler::ExecutiveSection> executive_report_template(std::string_view title);

}  // namespace vask::execution::compilers
