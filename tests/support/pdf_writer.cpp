#include "support/pdf_writer.hpp"

#include <cstdio>

namespace vask::test_support {
namespace {

std::string escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

}  // namespace

std::string write_pdf(const std::vector<std::vector<PdfLine>>& pages) {
  // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content stream per page.
  std::vector<std::string> objects(3);
  std::string kids;
  for (std::size_t p = 0; p < pages.size(); ++p) {
    const std::size_t page_object = 4 + 2 * p;
    kids += std::to_string(page_object) + " 0 R ";
    std::string content;
    double y = 740;
    for (const PdfLine& line : pages[p]) {
      for (const PdfRun& run : line) {
        content += "BT /F1 10 Tf " + number(run.x) + " " + number(y) + " Td (" +
                   escape(run.text) + ") Tj ET\n";
      }
      y -= 16;
    }
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font "
                      "<< /F1 3 0 R >> >> /Contents " +
                      std::to_string(page_object + 1) + " 0 R >>");
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                      "endstream");
  }
  objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
  objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";

  std::string out = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    out += line;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
         " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return out;
}

std::vector<PdfLine> plain_lines(const std::vector<std::string>& lines) {
  std::vector<PdfLine> page;
  for (const std::string& line : lines) page.push_back(PdfLine{PdfRun{72, line}});
  return page;
}

}  // namespace vask::test_support
