#include "turns/tool_proposals/compact_xlsx_model_schema.hpp"

#include <utility>

#include "turns/tool_proposals/internal/json_building.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

Json label_property() {
  return json_object({{"type", "string"}, {"minLength", 1}, {"maxLength", 256}});
}

Json closed_object(Json required, Json properties) {
  return json_object({{"type", "object"},
                      {"additionalProperties", false},
                      {"required", std::move(required)},
                      {"properties", std::move(properties)}});
}

Json header_item_schema() {
  return closed_object(
      json_texts({"label", "format"}),
      json_object(
          {{"label", label_property()},
           {"format",
            json_object({{"enum", json_texts({"text", "number", "currency", "percentage"})}})}}));
}

Json rows_schema() {
  Json cell = json_object({{"type", json_texts({"string", "number", "boolean", "null"})}});
  Json row = json_object(
      {{"type", "array"}, {"minItems", 1}, {"maxItems", 24}, {"items", std::move(cell)}});
  return json_object(
      {{"type", "array"}, {"minItems", 1}, {"maxItems", 128}, {"items", std::move(row)}});
}

Json formula_item_schema() {
  Json column = label_property();
  column["description"] =
      "Copy the exact label of one numeric header. Do not use an Excel range or expression.";
  Json references = json_object(
      {{"description",
        "For sum or average over all data rows, use null. Otherwise use exact source-row labels "
        "for aggregates or previously authored formula rowId values for derived totals. Never "
        "use cell addresses or ranges."},
       {"type", json_texts({"array", "string", "null"})},
       {"maxItems", 32},
       {"items", json_object({{"type", "string"}, {"minLength", 1}, {"maxLength", 64}})}});
  return closed_object(
      json_texts({"rowId", "label", "kind", "column", "references", "percentage"}),
      json_object(
          {{"rowId",
            json_object({{"type", "string"}, {"pattern", "^[A-Za-z][A-Za-z0-9_]{0,63}$"}})},
           {"label", label_property()},
           {"kind",
            json_object({{"enum", json_texts({"sum", "average", "percentage_of", "total_of"})}})},
           {"column", std::move(column)},
           {"references", std::move(references)},
           {"percentage", json_object({{"type", json_texts({"number", "null"})},
                                       {"exclusiveMinimum", 0},
                                       {"maximum", 100}})}}));
}

Json sheet_schema() {
  Json properties = json_object(
      {{"sheetName", json_object({{"type", "string"}, {"minLength", 1}, {"maxLength", 31}})},
       {"headers", json_object({{"type", "array"},
                                {"minItems", 1},
                                {"maxItems", 24},
                                {"items", header_item_schema()}})},
       {"rows", rows_schema()},
       {"formulas",
        json_object({{"type", "array"}, {"maxItems", 8}, {"items", formula_item_schema()}})},
       {"note",
        json_object(
            {{"type", json_texts({"string", "null"})}, {"minLength", 1}, {"maxLength", 1024}})}});
  return closed_object(json_texts({"sheetName", "headers", "rows", "formulas", "note"}),
                       std::move(properties));
}

}  // namespace

Json compact_xlsx_model_schema() {
  const Json sheet = sheet_schema();
  // The first sheet takes the same limits as every additional sheet.
  Json properties = sheet["properties"];
  properties["additionalSheets"] =
      json_object({{"type", "array"}, {"maxItems", 3}, {"items", sheet}});
  properties["outputFilename"] =
      json_object({{"type", "string"}, {"pattern", "^[^/\\\\]+\\.xlsx$"}, {"maxLength", 255}});
  properties["openAfterCreate"] = json_object({{"type", "boolean"}});
  return closed_object(json_texts({"sheetName", "headers", "rows", "formulas", "note",
                                   "outputFilename", "openAfterCreate"}),
                       std::move(properties));
}

}  // namespace vask::turns::tool_proposals
