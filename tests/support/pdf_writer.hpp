// A small writer of PDF files for tests: pages of text runs placed at chosen positions in the
// standard Helvetica font, so that a PDF text extractor sees the lines and columns the test chose.
#pragma once

#include <string>
#include <vector>

namespace vask::test_support {

// One run of text at x points from the left edge (ASCII only).
struct PdfRun {
  double x = 72;
  std::string text;
};

// One line of a page: its runs, all on the same baseline.
using PdfLine = std::vector<PdfRun>;

// A complete PDF of US Letter pages; lines run from the top of each page, 16 points apart.
std::string write_pdf(const std::vector<std::vector<PdfLine>>& pages);

// A page of plain lines at the left margin.
std::vector<PdfLine> plain_lines(const std::vector<std::string>& lines);

}  // namespace vask::test_support
