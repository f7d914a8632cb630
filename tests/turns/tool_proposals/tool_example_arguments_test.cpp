#include "turns/tool_proposals/tool_example_arguments.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/json_writer.hpp"

namespace vask::turns::tool_proposals {
namespace {

std::string example_text(std::string_view capability_id) {
  const auto example = tool_example_arguments(capability_id);
  return example ? foundation::write_compact_json(*example) : "none";
}

TEST(ToolExampleArgumentsTest, EightCapabilitiesHaveAnExample) {
  struct Case {
    const char* capability_id;
    const char* example;
  };
  const Case cases[] = {
      {"web.public.retrieve",
       R"({"schemaVersion":2,"query":"Standalone search phrase grounded in the current )"
       R"(request","maxResults":5})"},
      {"apple.shortcuts.list", "{}"},
      {"apple.system.get_clipboard", "{}"},
      {"apple.shortcuts.run", R"({"shortcutName":"Exact shortcut name from the user request"})"},
      {"apple.system.set_clipboard", R"({"text":"Exact text requested by the user"})"},
      {"document.project.query", R"({"question":"Copy the user's complete current question"})"},
      {"deliverables.export_financial_xlsx",
       R"({"sheets":[{"sheetName":"Vendor Costs","headers":[{"label":"Vendor","format":"text"},)"
       R"({"label":"Cost","format":"currency"}],"rows":[["Example Vendor",0]],"rowIds":[)"
       R"("example_vendor"],"formulas":[{"rowId":"total","label":"Total","calculation":{"type":)"
       R"("aggregate","function":"sum","column":"Cost","sourceRowIds":["example_vendor"]}}],)"
       R"("note":null}],"outputFilename":"Vendor_Costs.xlsx","openAfterCreate":false})"},
      {"web.public.research", "none"},
      {"files.read", "none"},
      {"Apple.shortcuts.list", "none"},
      {"document.project.query ", "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(example_text(c.capability_id), c.example);
}

TEST(ToolExampleArgumentsTest, WordExampleCarriesTheSixteenLineReport) {
  auto example = tool_example_arguments("deliverables.export_executive_docx");
  ASSERT_TRUE(example);
  const std::string& report = (*example)["contentMarkdown"].get_ref<const std::string&>();
  EXPECT_EQ(report.size(), 483u);
  EXPECT_TRUE(report.starts_with("# Vendor Comparison Report\n\n## Executive Summary\n"));
  EXPECT_TRUE(
      report.ends_with("\n## Action Items\nAssign an owner and due date to each "
                       "remaining validation and approval step."));
  example->erase("contentMarkdown");
  EXPECT_EQ(foundation::write_compact_json(*example),
            R"({"title":"Vendor Comparison Report","outputFilename":)"
            R"("Vendor_Comparison_Report.docx","openAfterCreate":false})");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
