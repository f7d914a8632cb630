#include "a6_tools/office_verify.hpp"

#include <array>
#include <string>

#include "foundation/office_zip.hpp"
#include "foundation/unicode_text.hpp"

namespace vask::a6_tools::office {
namespace {

struct FormatParts {
  std::string_view format;
  std::array<std::string_view, 5> required;  // empty names unused
  std::string_view root_part;
  std::string_view root_text;
};

constexpr std::array<FormatParts, 2> kFormats = {{
    {"docx",
     {"[Content_Types].xml", "_rels/.rels", "word/document.xml", "word/styles.xml", ""},
     "word/document.xml",
     "<w:document"},
    {"xlsx",
     {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/worksheets/sheet1.xml",
      "xl/styles.xml"},
     "xl/worksheets/sheet1.xml",
     "<worksheet"},
}};

std::unexpected<foundation::Error> invalid(std::string message) {
  return foundation::fail(std::string(kOfficeArtifactInvalid), std::move(message));
}

}  // namespace

foundation::Status verify(std::string_view format, std::string_view bytes) {
  const FormatParts* expected = nullptr;
  for (const FormatParts& candidate : kFormats) {
    if (candidate.format == format) expected = &candidate;
  }
  if (expected == nullptr) {
    if (format == "pptx" || format == "pdf") {
      return foundation::fail(std::string(kOfficeArtifactCheckUnavailable),
                              "the " + std::string(format) + " artifact check is unavailable");
    }
    return invalid("unsupported office artifact format");
  }
  auto parts = foundation::office_zip::read_zip(bytes);
  if (!parts) return std::unexpected(parts.error());
  for (std::string_view name : expected->required) {
    if (!name.empty() && !parts->contains(name)) {
      return invalid("office package is missing " + std::string(name));
    }
  }
  const std::string& root = parts->find(expected->root_part)->second;
  if (!foundation::is_valid_utf8(root)) return invalid("office package XML is not UTF-8");
  if (root.find(expected->root_text) == std::string::npos) {
    return invalid("office package XML root is invalid");
  }
  return {};
}

}  // namespace vask::a6_tools::office
