#include "execution/compilers/deliverables/deliverable_schemas.hpp"

#include <cstdio>
#include <cstdlib>

#include "execution/compilers/deliverable_requests/tool_resolution_diagnostic.hpp"
#include "execution/compilers/deliverables/financial_xlsx_resolution.hpp"

namespace vask::execution::compilers {
namespace {

using foundation::Json;

// Builds an object from members in the given order.
Json object(std::initializer_list<std::pair<const char*, Json>> members) {
  Json out = Json::object();
  for (const auto& [key, value] : members) out[key] = value;
  return out;
}

[[noreturn]] void unreachable_capability() {
  std::fputs("internal error: entered unreachable code: deliverable capability table is static\n",
             stderr);
  std::abort();
}

bool is_docx(std::string_view capability_id) {
  if (capability_id == kExecutiveDocxCapabilityId) return true;
  if (capability_id == kFinancialXlsxCapabilityId) return false;
  unreachable_capability();
}

Json text_schema() { return object({{"type", "string"}, {"minLength", 1}, {"maxLength", 32000}}); }

Json row_id_schema() {
  return object({{"type", "string"}, {"pattern", "^[A-Za-z][A-Za-z0-9_]{0,127}$"}});
}

Json row_id_list(int max_items) {
  return object({{"type", "array"},
                 {"minItems", 1},
                 {"maxItems", max_items},
                 {"uniqueItems", true},
                 {"items", row_id_schema()}});
}

Json formula_row_schema() {
  const Json legacy = object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"label", "operation", "columns"})},
       {"properties",
        object({{"label", text_schema()},
                {"operation", object({{"enum", Json::array({"sum", "average"})}})},
                {"columns", object({{"type", "array"},
                                    {"minItems", 1},
                                    {"maxItems", 64},
                                    {"items", text_schema()}})}})}});
  const Json aggregate = object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"type", "column", "sourceRowIds"})},
       {"properties",
        object({{"type", object({{"const", "aggregate"}})},
                {"function", object({{"enum", Json::array({"sum", "average"})}, {"default", "sum"}})},
                {"column", text_schema()},
                {"sourceRowIds", row_id_list(5000)}})}});
  const Json percentage = object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"type", "column", "baseRowId", "percentage"})},
       {"properties",
        object({{"type", object({{"const", "percentage_of"}})},
                {"column", text_schema()},
                {"baseRowId", row_id_schema()},
                {"percentage",
                 object({{"type", "number"}, {"exclusiveMinimum", 0}, {"maximum", 100}})}})}});
  const Json total = object({{"type", "object"},
                             {"additionalProperties", false},
                             {"required", Json::array({"type", "column", "rowIds"})},
                             {"properties", object({{"type", object({{"const", "total_of"}})},
                                                    {"column", text_schema()},
                                                    {"rowIds", row_id_list(32)}})}});
  const Json typed = object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"rowId", "label", "calculation"})},
       {"properties",
        object({{"rowId", row_id_schema()},
                {"label", text_schema()},
                {"calculation", object({{"oneOf", Json::array({aggregate, percentage, total})}})}})}});
  return object({{"oneOf", Json::array({legacy, typed})}});
}

Json executive_document_schema() {
  const Json section = object(
      {{"type", "object"},
       {"properties",
        object({{"heading", object({{"type", "string"}, {"minLength", 1}, {"maxLength", 4096}})},
                {"headingLevel",
                 object({{"type", "integer"}, {"minimum", 1}, {"maximum", 3}, {"default", 1}})},
                {"paragraphs",
                 object({{"type", "array"}, {"maxItems", 64}, {"items", text_schema()}})},
                {"callout", text_schema()},
                {"bullets", object({{"type", "array"}, {"maxItems", 64}, {"items", text_schema()}})},
                {"table",
                 object({{"type", "object"},
                         {"required", Json::array({"headers", "rows"})},
                         {"properties",
                          object({{"headers", object({{"type", "array"},
                                                      {"minItems", 1},
                                                      {"maxItems", 24},
                                                      {"items", text_schema()}})},
                                  {"rows", object({{"type", "array"},
                                                   {"maxItems", 256},
                                                   {"items", object({{"type", "array"},
                                                                     {"maxItems", 24},
                                                                     {"items", text_schema()}})}})}})}})},
                {"pageBreakBefore", object({{"type", "boolean"}, {"default", false}})}})}});
  return object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"properties",
        object(
            {{"title", object({{"type", "string"}, {"minLength", 1}, {"maxLength", 512}})},
             {"sections",
              object({{"type", "array"},
                      {"maxItems", 48},
                      {"description",
                       "Use pageBreakBefore on the second and later sections to represent an "
                       "explicitly requested page-layout target. Structural breaks do not "
                       "establish rendered pagination."},
                      {"items", section}})},
             {"contentMarkdown",
              object({{"type", "string"},
                      {"minLength", 1},
                      {"maxLength", 1536000},
                      {"description",
                       "Plain markdown with H1 to H3 headings, blockquote callouts, bullet lists, "
                       "and pipe tables."}})},
             {"outputFilename", object({{"type", "string"},
                                        {"pattern", "^[^/\\\\]+\\.docx$"},
                                        {"maxLength", 255},
                                        {"description", "A descriptive new filename ending in .docx."}})},
             {"pageCount",
              object({{"type", "integer"},
                      {"minimum", 1},
                      {"maximum", 12},
                      {"description",
                       "A requested page-layout target represented with structural page breaks. "
                       "This is not an observed rendered page count."}})},
             {"openAfterCreate",
              object({{"type", "boolean"},
                      {"default", false},
                      {"description",
                       "Set true only when the user explicitly asks to open the completed "
                       "document. Opening uses the system default viewer."}})}})}});
}

Json workbook_schema() {
  const Json sheet = financial_sheet_schema();
  Json properties = Json::object();
  for (const char* name : {"sheetName", "headers", "rows", "rowIds", "formulas"}) {
    properties[name] = sheet["properties"][name];
  }
  properties["note"] = object(
      {{"type", Json::array({"string", "null"})}, {"minLength", 1}, {"maxLength", 32000}});
  properties["outputFilename"] =
      object({{"type", "string"},
              {"pattern", "^[^/\\\\]+\\.xlsx$"},
              {"maxLength", 255},
              {"description", "A descriptive new filename ending in .xlsx."}});
  properties["additionalSheets"] =
      object({{"type", "array"}, {"maxItems", 23}, {"items", sheet}});
  properties["openAfterCreate"] =
      object({{"type", "boolean"},
              {"default", false},
              {"description",
               "Set true only when the user explicitly asks to open the completed workbook. "
               "Opening uses the system default viewer."}});
  return object({{"type", "object"},
                 {"additionalProperties", false},
                 {"required", Json::array({"sheetName", "headers", "rows", "rowIds", "formulas",
                                           "note", "outputFilename", "additionalSheets",
                                           "openAfterCreate"})},
                 {"properties", properties}});
}

}  // namespace

Json financial_sheet_schema() {
  const Json header = object(
      {{"oneOf",
        Json::array(
            {text_schema(),
             object({{"type", "object"},
                     {"additionalProperties", false},
                     {"required", Json::array({"label", "format"})},
                     {"properties",
                      object({{"label", text_schema()},
                              {"format", object({{"enum", Json::array({"text", "number",
                                                                        "currency",
                                                                        "percentage"})}})}})}})})}});
  return object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"sheetName", "headers", "rows", "rowIds", "formulas", "note"})},
       {"properties",
        object(
            {{"sheetName", object({{"type", "string"}, {"minLength", 1}, {"maxLength", 31}})},
             {"headers",
              object({{"type", "array"}, {"minItems", 1}, {"maxItems", 64}, {"items", header}})},
             {"rows",
              object({{"type", "array"},
                      {"minItems", 1},
                      {"maxItems", 5000},
                      {"items",
                       object({{"type", "array"},
                               {"maxItems", 64},
                               {"items", object({{"type", Json::array({"string", "number",
                                                                        "boolean", "null"})}})}})}})},
             {"rowIds", object({{"type", "array"},
                                {"minItems", 1},
                                {"maxItems", 5000},
                                {"items", row_id_schema()},
                                {"description", "Stable source-row IDs in the same order as rows."}})},
             {"formulas",
              object({{"type", "array"}, {"maxItems", 32}, {"items", formula_row_schema()}})},
             {"note", object({{"type", Json::array({"string", "null"})},
                              {"minLength", 1},
                              {"maxLength", 32000},
                              {"description",
                               "A visible disclosure or context note shown below the table."}})}})}});
}

Json downstream_model_schema(std::string_view capability_id) {
  return is_docx(capability_id) ? executive_document_schema() : workbook_schema();
}

Json output_schema(std::string_view capability_id) {
  const bool docx = is_docx(capability_id);
  const Json string_type = object({{"type", "string"}});
  Json properties = object(
      {{"canonicalPath", string_type},
       {"format", string_type},
       {"byteCount", object({{"type", "integer"}})},
       {"contentSha256", object({{"type", "string"}, {"pattern", "^[0-9a-f]{64}$"}})},
       {"artifactId", object({{"type", "string"}, {"pattern", "^artifact_[0-9a-f]{32}$"}})},
       {"displayName", object({{"type", "string"}, {"minLength", 1}, {"maxLength", 255}})},
       {"created", object({{"const", true}})},
       {"reopened", object({{"const", true}})},
       {"compilerId", string_type},
       {"openedInOffice", object({{"type", "boolean"}})},
       {"officeOpenFailureCode",
        object({{"enum", Json::array({"deliverable_viewer_open_failed"})}})}});
  Json required = Json::array({"canonicalPath", "format", "byteCount", "contentSha256",
                               "artifactId", "displayName", "created", "reopened", "compilerId",
                               "openedInOffice"});
  if (docx) {
    properties["pageBreakCount"] = object({{"type", "integer"}, {"minimum", 0}});
    required.push_back("pageBreakCount");
  } else {
    const Json item = object(
        {{"type", "object"},
         {"additionalProperties", false},
         {"required", Json::array({"sheetName", "cell", "label", "operation", "column", "value",
                                   "format"})},
         {"properties",
          object({{"sheetName", object({{"type", "string"}, {"minLength", 1}, {"maxLength", 31}})},
                  {"cell", object({{"type", "string"}, {"minLength", 2}, {"maxLength", 16}})},
                  {"label", text_schema()},
                  {"operation", object({{"enum", Json::array({"sum", "average", "aggregate",
                                                              "percentage_of", "total_of"})}})},
                  {"column", text_schema()},
                  {"value", object({{"type", "number"}})},
                  {"format", object({{"enum", Json::array({"text", "number", "currency",
                                                           "percentage"})}})}})}});
    properties["sheetCount"] = object({{"type", "integer"}, {"minimum", 1}});
    properties["formulaCount"] = object({{"type", "integer"}, {"minimum", 0}});
    properties["formulaResults"] =
        object({{"type", "array"}, {"maxItems", 49152}, {"items", item}});
    for (const char* name : {"sheetCount", "formulaCount", "formulaResults"}) {
      required.push_back(name);
    }
  }
  return object({{"type", "object"},
                 {"additionalProperties", false},
                 {"required", required},
                 {"properties", properties}});
}

}  // namespace vask::execution::compilers
