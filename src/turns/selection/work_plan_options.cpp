#include "turns/selection/internal/work_plan_options.hpp"

#include <string_view>

#include "turns/selection/selection_output_schema.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

// Column names hold no vertical bar and no line break.
constexpr std::string_view kTableColumnPattern = "^[^|\\r\\n]+$";

Json empty_identifier_list() {
  return Json::object(
      {{"type", "array"}, {"maxItems", 0}, {"items", Json::object({{"type", "string"}})}});
}

Json one_identifier_list(const std::vector<std::string>& ids) {
  return Json::object({{"type", "array"},
                       {"minItems", 1},
                       {"maxItems", 1},
                       {"uniqueItems", true},
                       {"items", Json::object({{"type", "string"}, {"enum", ids}})}});
}

Json exact_phrase() {
  return Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"value"})},
       {"properties",
        Json::object({{"value", Json::object({{"type", "string"},
                                              {"minLength", 1},
                                              {"maxLength", 4096},
                                              {"description",
                                               "Copy the explicit request fact exactly, without "
                                               "paraphrase."}})}})}});
}

Json null_or_exact_phrase() { return Json::array({null_schema(), exact_phrase()}); }

Json office_filename_schema() {
  return Json::object(
      {{"type", Json::array({"string", "null"})}, {"minLength", 1}, {"maxLength", 255}});
}

Json deliverable_option(std::string_view kind, std::string_view description, Json id_list,
                        Json filename) {
  return Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"deliverableKind", "nativeCapabilityIds", "requestedFilename"})},
       {"properties", Json::object({{"deliverableKind",
                                     Json::object({{"const", kind}, {"description", description}})},
                                    {"nativeCapabilityIds", std::move(id_list)},
                                    {"requestedFilename", std::move(filename)}})}});
}

// A deliverable option with one extra required property after the three common ones.
Json deliverable_option_with(std::string_view kind, std::string_view description, Json id_list,
                             Json filename, std::string_view extra_key, Json extra_schema) {
  Json option = deliverable_option(kind, description, std::move(id_list), std::move(filename));
  option["required"].push_back(extra_key);
  option["properties"][std::string(extra_key)] = std::move(extra_schema);
  return option;
}

Json phrase_array(std::string_view description) {
  return Json::object({{"type", "array"},
                       {"maxItems", 16},
                       {"description", description},
                       {"items", exact_phrase()}});
}

Json word_requested_structure() {
  return Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"title", "headings", "exactSentences"})},
       {"description",
        "Inventory every explicit structural fact in the current Word request. Null or empty "
        "means that kind of fact was not requested."},
       {"properties",
        Json::object(
            {{"title",
              Json::object({{"description",
                             "The exact explicitly requested document title, or null only when "
                             "none was requested."},
                            {"oneOf", null_or_exact_phrase()}})},
             {"headings",
              phrase_array("Every explicitly requested section or heading title, in order.")},
             {"exactSentences",
              phrase_array("Every sentence the request requires verbatim, in order.")}})}});
}

Json excel_requested_structure() {
  Json formula = Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"requestPhrase", "kind", "percentage"})},
       {"properties",
        Json::object({{"requestPhrase", exact_phrase()},
                      {"kind", Json::object({{"enum", Json::array({"aggregate_sum", "percentage_of",
                                                                   "total_of"})}})},
                      {"percentage", Json::object({{"oneOf", null_or_exact_phrase()}})}})}});
  return Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"formulas"})},
       {"properties",
        Json::object({{"formulas", Json::object({{"type", "array"},
                                                 {"maxItems", 16},
                                                 {"items", std::move(formula)}})}})}});
}

}  // namespace

Json null_schema() { return Json::object({{"type", "null"}}); }

Json evidence_option(EvidenceAuthority authority, const std::vector<std::string>& document_ids) {
  std::string_view name;
  std::string_view description;
  Json count = null_schema();
  Json documents = empty_identifier_list();
  switch (authority) {
    case EvidenceAuthority::current_request:
      name = "current_request";
      description = "The current request itself supplies every answer fact.";
      break;
    case EvidenceAuthority::public_bounded:
      name = "public_bounded";
      description =
          "Retrieve one direct page, named public source, or public fact with "
          "requestedCandidateCount 1, or discover the explicit number of current real-world "
          "candidates or options requested by the user. Measurements, dates, prices, "
          "percentages, versions, and other numeric attributes are not candidate counts. Never "
          "use public_research for a direct-source or explicit-count request.";
      count = Json::object({{"type", "integer"}, {"minimum", 1}, {"maximum", 20}});
      break;
    case EvidenceAuthority::trusted_turn_state:
      name = "trusted_turn_state";
      description = "Typed trusted facts from earlier turns are required.";
      break;
    case EvidenceAuthority::private_project:
      name = "private_project";
      description = "Listed private project documents are required.";
      documents = one_identifier_list(document_ids);
      break;
  }
  return Json::object(
      {{"type", "object"},
       {"additionalProperties", false},
       {"required", Json::array({"evidenceAuthority", "requestedCandidateCount",
                                 "privateDocumentCapabilityIds"})},
       {"properties", Json::object({{"evidenceAuthority",
                                     Json::object({{"const", name}, {"description", description}})},
                                    {"requestedCandidateCount", std::move(count)},
                                    {"privateDocumentCapabilityIds", std::move(documents)}})}});
}

Json conversation_option() {
  return deliverable_option("conversation",
                            "Default chat response. Use for comparisons, extractions, rankings, "
                            "lists, and matrices unless the user explicitly requests another "
                            "deliverable kind.",
                            empty_identifier_list(), null_schema());
}

Json markdown_table_option() {
  Json columns = Json::object({{"type", "array"},
                               {"minItems", 1},
                               {"maxItems", 8},
                               {"uniqueItems", true},
                               {"items", Json::object({{"type", "string"},
                                                       {"minLength", 1},
                                                       {"maxLength", 40},
                                                       {"pattern", kTableColumnPattern}})}});
  return deliverable_option_with("markdown_table",
                                 "Use only when the user explicitly requests a Markdown table in "
                                 "chat.",
                                 empty_identifier_list(), null_schema(), "tableColumns",
                                 std::move(columns));
}

Json word_option() {
  return deliverable_option_with(
      "office_document", "Use only for an explicitly requested Word or DOCX file.",
      one_identifier_list({kExecutiveDocxCapability}), office_filename_schema(),
      "requestedStructure", word_requested_structure());
}

Json excel_option() {
  return deliverable_option_with(
      "office_document",
      "Use only for an explicitly requested Excel, XLSX, workbook, or spreadsheet file.",
      one_identifier_list({kFinancialXlsxCapability}), office_filename_schema(),
      "requestedStructure", excel_requested_structure());
}

Json native_action_option(const std::vector<std::string>& native_action_ids) {
  return deliverable_option("native_action",
                            "Use for a requested native application or system operation, "
                            "including reading or searching its data. A question requesting a "
                            "lookup is a native operation even without a tag.",
                            one_identifier_list(native_action_ids), null_schema());
}

Json scheduled_workflow_option() {
  return deliverable_option("scheduled_workflow",
                            "Use only when the user explicitly asks to create a persisted "
                            "scheduled workflow.",
                            empty_identifier_list(), null_schema());
}

}  // namespace vask::turns::selection
