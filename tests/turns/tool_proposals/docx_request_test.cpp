#include "turns/tool_proposals/docx_request.hpp"

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"

namespace vask::turns::tool_proposals {
namespace {

TEST(DocxRequestTest, ReadsCanonicalRequestsAndRefusesWithOneCode) {
  struct Case {
    const char* json;
    bool ok;
  };
  const Case cases[] = {
      {R"j({"title":"T","sections":[{"heading":"H","paragraphs":["p"]}],"openAfterCreate":false,)j"
       R"j("name":"extra","heading":"ignored"})j",
       true},
      {R"j({"sourceBackedDocument":{"blocks":[]}})j", false},
      {R"j({"sections":null})j", false},
      {R"j({"pageCount":3.0})j", false},
      {R"j({"evidenceContract":{"schemaVersion":1}})j", false},
      {R"j("text")j", false},
  };
  for (const Case& c : cases) {
    const auto request = from_docx_arguments(*foundation::read_json(c.json));
    ASSERT_EQ(request.has_value(), c.ok) << c.json;
    if (!c.ok) {
      EXPECT_EQ(request.error(), ToolProposalError::invalid_arguments()) << c.json;
    }
  }
  const auto request = from_docx_arguments(*foundation::read_json(
      R"j({"title":"T","sections":[{"heading":"H","paragraphs":["p"]}]})j"));
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->title, "T");
  ASSERT_EQ(request->sections.size(), 1u);
  EXPECT_EQ(request->sections[0].paragraphs, std::vector<std::string>{"p"});
}

}  // namespace
}  // namespace vask::turns::tool_proposals
