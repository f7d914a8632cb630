// Word and workbook packages written by the document tests: the smallest parts an Office reader
// needs, around the body or sheet XML a test chooses.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "foundation/office_zip.hpp"

namespace vask::execution::documents::fixtures {

inline std::string word_body(const std::string& body) {
  return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
         "<w:body>" + body + "</w:body></w:document>";
}

inline foundation::office_zip::OfficeParts word_parts(const std::string& document_xml) {
  return {{"[Content_Types].xml", "<Types/>"}, {"word/document.xml", document_xml}};
}

inline std::string word_package(const std::string& document_xml) {
  return *foundation::office_zip::write_store_zip(word_parts(document_xml));
}

// A sheet part from its sheetData rows.
inline std::string sheet_xml(const std::string& rows) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>)"
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
         "<sheetData>" + rows + "</sheetData></worksheet>";
}

// Workbook parts with `sheets` (name, sheet XML) in order and the shared strings given.
inline foundation::office_zip::OfficeParts workbook_parts(
    const std::vector<std::pair<std::string, std::string>>& sheets,
    const std::vector<std::string>& shared_strings) {
  const std::string ns = "http://schemas.openxmlformats.org/";
  foundation::office_zip::OfficeParts parts;
  const std::string main = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  std::string types =
      R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
      R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.)"
      R"(relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>)"
      R"(<Override PartName="/xl/workbook.xml" ContentType=")" + main + R"(sheet.main+xml"/>)"
      R"(<Override PartName="/xl/sharedStrings.xml" ContentType=")" + main +
      R"(sharedStrings+xml"/>)";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    types += R"(<Override PartName="/xl/worksheets/sheet)" + std::to_string(i + 1) +
             R"(.xml" ContentType=")" + main + R"(worksheet+xml"/>)";
  }
  parts["[Content_Types].xml"] = types + "</Types>";
  parts["_rels/.rels"] =
      R"(<Relationships xmlns=")" + ns + R"(package/2006/relationships">)"
      R"(<Relationship Id="rId1" Type=")" + ns +
      R"(officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
      "</Relationships>";
  std::string workbook = R"(<workbook xmlns=")" + ns + R"(spreadsheetml/2006/main" xmlns:r=")" +
                         ns + R"(officeDocument/2006/relationships"><sheets>)";
  std::string rels = R"(<Relationships xmlns=")" + ns + R"(package/2006/relationships">)";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    const std::string id = std::to_string(i + 1);
    workbook += R"(<sheet name=")" + sheets[i].first + R"(" sheetId=")" + id + R"(" r:id="rId)" +
                id + R"("/>)";
    rels += R"(<Relationship Id="rId)" + id + R"(" Type=")" + ns +
            R"(officeDocument/2006/relationships/worksheet" Target="worksheets/sheet)" + id +
            R"(.xml"/>)";
    parts["xl/worksheets/sheet" + id + ".xml"] = sheets[i].second;
  }
  workbook += "</sheets></workbook>";
  rels += R"(<Relationship Id="rIdS" Type=")" + ns +
          R"(officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
          "</Relationships>";
  parts["xl/workbook.xml"] = workbook;
  parts["xl/_rels/workbook.xml.rels"] = rels;
  std::string strings = R"(<sst xmlns=")" + ns + R"(spreadsheetml/2006/main">)";
  for (const std::string& text : shared_strings) strings += "<si><t>" + text + "</t></si>";
  parts["xl/sharedStrings.xml"] = strings + "</sst>";
  return parts;
}

inline std::string workbook_package(const std::vector<std::pair<std::string, std::string>>& sheets,
                                    const std::vector<std::string>& shared_strings) {
  return *foundation::office_zip::write_store_zip(workbook_parts(sheets, shared_strings));
}

}  // namespace vask::execution::documents::fixtures
