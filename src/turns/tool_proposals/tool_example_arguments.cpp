#include "turns/tool_proposals/tool_example_arguments.hpp"

#include "turns/tool_proposals/internal/json_building.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

constexpr std::string_view kExampleReport =
    "# Vendor Comparison Report\n"
    "\n"
    "## Executive Summary\n"
    "Summarize the decision, current evidence, and material constraints.\n"
    "\n"
    "> Validate the final recommendation against current evidence before approval.\n"
    "\n"
    "## Findings\n"
    "- Compare like-for-like commercial terms.\n"
    "- Separate verified facts from assumptions.\n"
    "\n"
    "## Recommendations\n"
    "Recommend the strongest verified fit and state the conditions for success.\n"
    "\n"
    "## Action Items\n"
    "Assign an owner and due date to each remaining validation and approval step.";

Json example_workbook_sheets() {
  Json headers = Json::array({json_object({{"label", "Vendor"}, {"format", "text"}}),
                              json_object({{"label", "Cost"}, {"format", "currency"}})});
  Json calculation = json_object({{"type", "aggregate"},
                                  {"function", "sum"},
                                  {"column", "Cost"},
                                  {"sourceRowIds", json_texts({"example_vendor"})}});
  Json sheet = json_object(
      {{"sheetName", "Vendor Costs"},
       {"headers", std::move(headers)},
       {"rows", Json::array({Json::array({"Example Vendor", 0})})},
       {"rowIds", json_texts({"example_vendor"})},
       {"formulas",
        Json::array({json_object(
            {{"rowId", "total"}, {"label", "Total"}, {"calculation", std::move(calculation)}})})},
       {"note", nullptr}});
  return Json::array({std::move(sheet)});
}

}  // namespace

std::optional<Json> tool_example_arguments(std::string_view capability_id) {
  if (capability_id == "web.public.retrieve") {
    return json_object({{"schemaVersion", 2},
                        {"query", "Standalone search phrase grounded in the current request"},
                        {"maxResults", 5}});
  }
  if (capability_id == "apple.shortcuts.list" || capability_id == "apple.system.get_clipboard") {
    return Json::object();
  }
  if (capability_id == "apple.shortcuts.run") {
    return json_object({{"shortcutName", "Exact shortcut name from the user request"}});
  }
  if (capability_id == "apple.system.set_clipboard") {
    return json_object({{"text", "Exact text requested by the user"}});
  }
  if (capability_id == "document.project.query") {
    return json_object({{"question", "Copy the user's complete current question"}});
  }
  if (capability_id == "deliverables.export_executive_docx") {
    return json_object({{"title", "Vendor Comparison Report"},
                        {"contentMarkdown", kExampleReport},
                        {"outputFilename", "Vendor_Comparison_Report.docx"},
                        {"openAfterCreate", false}});
  }
  if (capability_id == "deliverables.export_financial_xlsx") {
    return json_object({{"sheets", example_workbook_sheets()},
                        {"outputFilename", "Vendor_Costs.xlsx"},
                        {"openAfterCreate", false}});
  }
  return std::nullopt;
}

}  // namespace vask::turns::tool_proposals
