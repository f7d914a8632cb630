#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "execution/documents/document_query_requests.hpp"
#include "foundation/json_reader.hpp"
#include "mods/mod_requests.hpp"
#include "turns/tool_proposals/computer_arguments.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"
#include "turns/tool_proposals/typed_arguments.hpp"

namespace vask::turns::tool_proposals {
namespace {

using execution::documents::DocumentQueryRequest;
using execution::documents::ProjectDocumentQueryRequest;
using mods::ModAssetReadRequest;
using mods::ModStateReadRequest;
using mods::ModStateReplaceRequest;

template <class T>
bool reads_request(std::string_view text) {
  foundation::Result<foundation::Json> json = foundation::read_json(text);
  return json && from_arguments<T>(std::move(*json)).has_value();
}

TEST(OtherTypedRequestsTest, EachRecordReadsItsObjectAndArrayForms) {
  struct Case {
    std::function<bool(std::string_view)> read;
    const char* text;
    bool valid;
  };
  const auto state_read = reads_request<ModStateReadRequest>;
  const auto replace = reads_request<ModStateReplaceRequest>;
  const auto asset = reads_request<ModAssetReadRequest>;
  const auto project = reads_request<ProjectDocumentQueryRequest>;
  const auto section = reads_request<DocumentQueryRequest>;
  const auto proposal = reads_request<CapabilityToolProposal>;
  const Case cases[] = {
      {state_read, R"({"modId":"m","key":"k"})", true},
      {state_read, R"(["m","k"])", true},
      {state_read, R"(["m"])", false},
      {state_read, R"({"modId":"m"})", false},
      {state_read, R"({"modId":"m","key":"k","key":"k"})", false},
      {replace, R"({"modId":"m","key":"k","value":null})", true},
      {replace, R"({"modId":"m","key":"k"})", true},
      {replace, R"(["m","k","v"])", true},
      {replace, R"({"modId":"m","key":"k","value":5})", false},
      {replace, R"({"modId":null,"key":"k"})", false},
      {asset, R"({"modId":"m","assetPath":"a/b.png"})", true},
      {asset, R"({"modId":"m","assetPath":"a","extra":null})", false},
      {asset, R"({"modId":"m","assetPath":["a"]})", false},
      {project, R"({"question":"q"})", true},
      {project, R"(["q"])", true},
      {project, R"({"question":"q","documentId":"d"})", false},
      {project, R"({})", false},
      {section, R"({"documentId":"d","sectionQuery":"s"})", true},
      {section, R"({"documentId":"d"})", false},
      {section, R"(["d","s","x"])", false},
      {proposal, R"({"capabilityId":"c","arguments":null})", true},
      {proposal, R"({"capabilityId":"c","arguments":{},"note":1})", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.valid) << c.text;
}

TEST(OtherTypedRequestsTest, NullValueReadsAsAReplaceWithoutValue) {
  const auto replace = from_arguments<ModStateReplaceRequest>(
      foundation::read_json(R"({"modId":"m","key":"k","value":null})").value());
  ASSERT_TRUE(replace);
  EXPECT_EQ(replace->value, std::nullopt);
}

TEST(ComputerArgumentsTest, NamesMatchExactly) {
  using computer_use::ComputerKey;
  using computer_use::ComputerMenuCommand;
  using computer_use::ScrollDirection;
  EXPECT_EQ(parse_computer_key("return").value(), ComputerKey::return_key);
  EXPECT_EQ(parse_computer_key("delete").value(), ComputerKey::delete_key);
  EXPECT_EQ(parse_computer_key("right").value(), ComputerKey::right);
  for (const char* text : {"Return", "enter", " tab", "esc", ""}) {
    EXPECT_EQ(parse_computer_key(text).error(), ToolProposalError::invalid_arguments()) << text;
  }
  EXPECT_EQ(parse_scroll_direction("left").value(), ScrollDirection::left);
  for (const char* text : {"Up", "tab", "down "}) {
    EXPECT_FALSE(parse_scroll_direction(text)) << text;
  }
  EXPECT_EQ(parse_computer_menu_command("save_as").value(), ComputerMenuCommand::SaveAs);
  EXPECT_EQ(parse_computer_menu_command("close_window").value(), ComputerMenuCommand::CloseWindow);
  for (const char* text : {"Save", "saveAs", "new window", "quit"}) {
    EXPECT_FALSE(parse_computer_menu_command(text)) << text;
  }
}

}  // namespace
}  // namespace vask::turns::tool_proposals
