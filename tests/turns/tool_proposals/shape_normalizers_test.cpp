#include "turns/tool_proposals/shape_normalizers.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "turns/tool_proposals/argument_unwrapping.hpp"
#include "turns/tool_proposals/candidate_repairs.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

Json shape_json(std::string_view text) { return *foundation::read_json(text); }
std::string shape_text(const Json& value) { return foundation::write_compact_json(value); }

using Rewrite = ToolProposalStatus (*)(Json&, const std::vector<std::string>&);

struct RewriteCase {
  const char* name;
  Rewrite rewrite;
  std::vector<std::string> accepted;
  const char* input;
  const char* expected;  // the candidate afterwards, or the error code
};

TEST(ShapeNormalizersTest, RewritesOnlyOneReading) {
  const RewriteCase cases[] = {
      {"array of one capability", normalize_unambiguous_single_capability_array_shape,
       {"files.list"},
       R"([{"capabilityId":"files.list","proposals":[{"arguments":{"location":"desktop"}}]}])",
       R"({"proposals":[{"capabilityId":"files.list","arguments":{"location":"desktop"}}]})"},
      {"array naming another capability", normalize_unambiguous_single_capability_array_shape,
       {"files.list"}, R"([{"capabilityId":"files.read","proposals":[{"arguments":{}}]}])",
       "capability_not_accepted"},
      {"array with a second member", normalize_unambiguous_single_capability_array_shape,
       {"files.list"}, R"([{"capabilityId":"files.list","proposals":[{"arguments":{},"x":1}]}])",
       "invalid_output"},
      {"mail compose alias keyed", normalize_unambiguous_single_tool_shape, {"apple.mail.draft"},
       R"({"apple.mail.compose":{"to":"Ann","subject":"Hi"}})",
       R"({"proposals":[{"capabilityId":"apple.mail.draft","arguments":{"to":"Ann","subject":"Hi"}}]})"},
      {"loose members move by swap removal", normalize_unambiguous_single_tool_shape,
       {"apple.mail.draft"}, R"({"capability":"apple.mail.draft","subject":"Hi","body":"Thanks"})",
       R"({"proposals":[{"capabilityId":"apple.mail.draft","arguments":{"body":"Thanks","subject":"Hi"}}]})"},
      {"workbook rows array", normalize_unambiguous_single_tool_shape,
       {"deliverables.export_financial_xlsx"},
       R"({"capabilityId":"deliverables.export_financial_xlsx","arguments":[[1,2]],"turnId":"t"})",
       R"({"proposals":[{"capabilityId":"deliverables.export_financial_xlsx","arguments":{"rows":[[1,2]]}}],"turnId":"t"})"},
      {"array arguments elsewhere", normalize_unambiguous_single_tool_shape, {"files.read"},
       R"({"capabilityId":"files.read","arguments":[[1,2]]})", "invalid_arguments"},
      {"loose member conflicts", normalize_unambiguous_single_tool_shape, {"apple.mail.draft"},
       R"({"arguments":{"to":"Ann"},"to":"Bob"})", "invalid_arguments"},
      {"flat file call left alone", normalize_unambiguous_single_tool_shape, {"files.read"},
       R"({"capabilityId":"files.read","exactPath":"/tmp/a.txt"})",
       R"({"capabilityId":"files.read","exactPath":"/tmp/a.txt"})"},
      {"other capability named", normalize_unambiguous_single_tool_shape, {"files.read"},
       R"({"capability":"other.tool","x":1})", "capability_not_accepted"},
      {"no arguments at all", normalize_unambiguous_single_tool_shape, {"apple.mail.draft"},
       R"({"capabilityId":"apple.mail.draft","schemaVersion":1})",
       R"({"capabilityId":"apple.mail.draft","schemaVersion":1})"},
      {"two tool capabilities", normalize_unambiguous_single_tool_shape,
       {"apple.mail.draft", "files.read"}, R"({"apple.mail.draft":{"to":"Ann"}})",
       R"({"apple.mail.draft":{"to":"Ann"}})"},
      {"root capability moved in", normalize_unambiguous_envelope_capability_shape,
       {"files.list"}, R"({"capabilityId":"files.list","proposals":[{"arguments":{}}],"turnId":"t"})",
       R"({"turnId":"t","proposals":[{"arguments":{},"capabilityId":"files.list"}]})"},
      {"root capability with two proposals", normalize_unambiguous_envelope_capability_shape,
       {"files.list"}, R"({"capabilityId":"files.list","proposals":[{},{}]})", "invalid_output"},
      {"registered tool", normalize_unambiguous_registered_tool_shape,
       {"system.registered_tool.run"}, R"({"proposals":[{"toolId":"system.ls","arguments":{}}]})",
       R"({"proposals":[{"arguments":{"toolId":"system.ls"},"capabilityId":"system.registered_tool.run"}]})"},
      {"registered tool id not text", normalize_unambiguous_registered_tool_shape,
       {"system.registered_tool.run"}, R"({"proposals":[{"toolId":7,"arguments":{}}]})",
       "invalid_output"},
      {"type object dropped", normalize_unambiguous_single_accepted_capability_shape,
       {"files.list"}, R"({"proposals":[{"type":"object","arguments":{}}],"turnId":"t"})",
       R"({"proposals":[{"arguments":{},"capabilityId":"files.list"}],"turnId":"t"})"},
      {"type array kept", normalize_unambiguous_single_accepted_capability_shape, {"files.list"},
       R"({"proposals":[{"type":"array","arguments":{}}]})",
       R"({"proposals":[{"type":"array","arguments":{}}]})"},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    Json candidate = shape_json(c.input);
    const auto result = c.rewrite(candidate, c.accepted);
    if (result) {
      EXPECT_EQ(shape_text(candidate), c.expected);
    } else {
      EXPECT_EQ(result.error().diagnostic_code(), c.expected);
    }
  }
  Json empty = Json::array();
  normalize_bare_proposal_array(empty);
  EXPECT_EQ(shape_text(empty), R"({"proposals":[]})");
}

TEST(ShapeNormalizersTest, UnwrappingPeelsAtMostFourLayers) {
  EXPECT_EQ(unwrap_single_model_tool_arguments(
                shape_json(R"({"arguments":{"arguments":{"subject":"Hi"}}})"), "apple.mail.draft"),
            shape_json(R"({"subject":"Hi"})"));
  EXPECT_EQ(unwrap_single_model_tool_arguments(
                shape_json(R"({"arguments":{"arguments":{"arguments":{"arguments":{"arguments":{"a":1}}}}}})"),
                "apple.mail.draft"),
            shape_json(R"({"arguments":{"a":1}})"));
  EXPECT_EQ(unwrap_single_model_tool_arguments(
                shape_json(R"({"capabilityId":"files.read","arguments":{}})"),
                "deliverables.export_executive_docx"),
            std::unexpected(ToolProposalError::capability_not_accepted("files.read")));
  EXPECT_EQ(unwrap_single_model_tool_arguments(
                shape_json(R"({"capability":"apple.mail.compose","input":{"to":"Ann"}})"),
                "apple.mail.draft"),
            shape_json(R"({"to":"Ann"})"));
  EXPECT_EQ(unwrap_single_model_tool_arguments(shape_json(R"({"proposals":[{"arguments":{"plan":{}}}]})"),
                                               "web.public.research"),
            shape_json(R"({"plan":{}})"));
  EXPECT_TRUE(recoverable_single_tool_argument_key("apple.mail.draft", "to"));
  EXPECT_FALSE(recoverable_single_tool_argument_key("apple.mail.draft", "To"));
  EXPECT_FALSE(recoverable_single_tool_argument_key("files.read", "exactPath"));
}

TEST(ShapeNormalizersTest, RepairsAfterTheEnvelope) {
  const Json catalog = shape_json(R"({"sourceType":"configured_local_mcp_catalog","tools":[
      {"capabilityId":"mcp.local.tool.invoke_read","tools":[{"name":"read_file",
       "argumentsSchema":{"type":"object","required":["path"]}}]}]})");
  struct RepairCase {
    const char* name;
    std::vector<std::string> accepted;
    std::optional<Json> catalog;
    const char* input;
    const char* expected;
  };
  const RepairCase cases[] = {
      {"mail alias", {"apple.mail.draft", "files.read"}, std::nullopt,
       R"({"proposals":[{"capabilityId":"apple.mail.compose","arguments":{}}]})",
       R"({"proposals":[{"capabilityId":"apple.mail.draft","arguments":{}}]})"},
      {"tool arguments wrapped", {"mcp.local.tool.invoke_read"}, catalog,
       R"({"proposals":[{"capabilityId":"mcp.local.tool.invoke_read","arguments":{"path":"x"}}]})",
       R"({"proposals":[{"capabilityId":"mcp.local.tool.invoke_read","arguments":{"toolName":"read_file","toolArguments":{"path":"x"}}}]})"},
      {"tool arguments fail the tool schema", {"mcp.local.tool.invoke_read"}, catalog,
       R"({"proposals":[{"capabilityId":"mcp.local.tool.invoke_read","arguments":{"p":"x"}}]})",
       "invalid_arguments"},
      {"untrusted catalog", {"mcp.local.tool.invoke_read"},
       shape_json(R"({"sourceType":"model","tools":[]})"),
       R"({"proposals":[{"capabilityId":"mcp.local.tool.invoke_read","arguments":{}}]})",
       "invalid_arguments"},
      {"folder listing cleanup", {"files.list"}, std::nullopt,
       R"({"proposals":[{"capabilityId":"files.list","arguments":{"chooseFolder":false,"location":"desktop","relativePath":""}}]})",
       R"({"proposals":[{"capabilityId":"files.list","arguments":{"location":"desktop"}}]})"},
      {"research root duplicates", {"web.public.research"}, std::nullopt,
       R"({"queries":[1],"limits":2,"proposals":[{"capabilityId":"web.public.research","arguments":{"plan":{"queries":[1],"limits":3}}}]})",
       R"({"proposals":[{"capabilityId":"web.public.research","arguments":{"plan":{"queries":[1],"limits":3}}}],"limits":2})"},
  };
  for (const RepairCase& c : cases) {
    SCOPED_TRACE(c.name);
    Json candidate = shape_json(c.input);
    const auto result = repair_normalized_candidate(candidate, c.accepted, c.catalog);
    if (result) {
      EXPECT_EQ(shape_text(candidate), c.expected);
    } else {
      EXPECT_EQ(result.error().diagnostic_code(), c.expected);
    }
  }
}

}  // namespace
}  // namespace vask::turns::tool_proposals
