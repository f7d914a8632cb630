#include "turns/tool_proposals/typed_arguments.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "a6_tools/artifact_tool_requests.hpp"
#include "execution/apple/calendar_requests.hpp"
#include "execution/documents/document_query_requests.hpp"
#include "foundation/json_reader.hpp"
#include "mods/mod_requests.hpp"
#include "turns/tool_proposals/computer_arguments.hpp"
#include "turns/tool_proposals/direct_file_requests.hpp"
#include "turns/tool_proposals/tool_proposal_records.hpp"

namespace vask::turns::tool_proposals {
namespace {

using execution::documents::DocumentQueryRequest;
using execution::documents::ProjectDocumentQueryRequest;
using foundation::Json;
using mods::ModAssetReadRequest;
using mods::ModStateReadRequest;
using mods::ModStateReplaceRequest;

// Reads `text` strictly (duplicate members refused there) and then as T.
template <class T>
ToolProposalResult<T> read_text(std::string_view text) {
  foundation::Result<Json> json = foundation::read_json(text);
  if (!json) return std::unexpected(ToolProposalError::invalid_arguments());
  return from_arguments<T>(std::move(*json));
}

template <class T>
bool reads(std::string_view text) {
  return read_text<T>(text).has_value();
}

TEST(TypedArgumentsTest, FailureIsTheBareInvalidArguments) {
  const auto read = from_arguments<DirectFileListRequest>(
      foundation::read_json(R"({"location":"secret-folder-name"})").value());
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), ToolProposalError::invalid_arguments());
  EXPECT_EQ(read.error().sentence().find("secret"), std::string::npos);
}

TEST(TypedArgumentsTest, EveryRequestFollowsItsFieldRules) {
  struct Case {
    std::function<bool(std::string_view)> read;
    const char* text;
    bool valid;
  };
  const auto list = reads<DirectFileListRequest>;
  const auto read = reads<DirectFileReadRequest>;
  const auto write = reads<DirectFileWriteRequest>;
  const auto trash = reads<DirectFileTrashRequest>;
  const auto move = reads<DirectFileMoveRequest>;
  const auto ls = reads<DirectRegisteredLsRequest>;

  const auto state_read = reads<ModStateReadRequest>;
  const auto replace = reads<ModStateReplaceRequest>;
  const auto asset = reads<ModAssetReadRequest>;
  const auto project = reads<ProjectDocumentQueryRequest>;
  const auto section = reads<DocumentQueryRequest>;
  const auto proposal = reads<CapabilityToolProposal>;

  const auto create = reads<a6_tools::ArtifactCreateRequest>;
  const auto exported = reads<a6_tools::ArtifactExportRequest>;
  const auto patch = reads<a6_tools::CodePatchRequest>;
  const auto run = reads<a6_tools::RegisteredToolRequest>;
  const auto calendar_read = reads<execution::apple::AppleCalendarReadRequest>;
  const auto calendar_create = reads<execution::apple::AppleCalendarCreateRequest>;
  const Case cases[] = {
      {list, R"({})", true},
      {list, R"({"location":"documents","relativePath":"a","maxEntries":5})", true},
      {list, R"({"location":null,"exactPath":null,"chooseFolder":true})", true},
      {list, R"(["home","a",null,false,3])", true},
      {list, R"(["home","a",null])", true},
      {list, R"(["home","a"])", false},
      {list, R"(["home","a",null,false,3,1])", false},
      {list, R"({"location":"Home"})", false},
      {list, R"({"location":"music"})", false},
      {list, R"({"path":"/tmp"})", false},
      {list, R"({"location":"home","location":"home"})", false},
      {list, R"({"chooseFolder":null})", false},
      {list, R"({"chooseFolder":"true"})", false},
      {list, R"({"maxEntries":null})", false},
      {list, R"({"maxEntries":2.0})", false},
      {list, R"({"maxEntries":-1})", false},
      {list, R"({"maxEntries":18446744073709551616})", false},
      {list, R"({"maxEntries":18446744073709551615})", true},
      {list, R"({"relativePath":5})", false},
      {list, R"("home")", false},
      {read, R"({"exactPath":"~/a.txt","maxBytes":1})", true},
      {read, R"({"maxBytes":1.5})", false},
      {read, R"({"content":"x"})", false},
      {write, R"({"location":"desktop","relativePath":"a","content":""})", true},
      {write, R"({"exactPath":"/tmp/a"})", false},
      {write, R"({"exactPath":"/tmp/a","content":null})", false},
      {trash, R"({"exactPath":"~/a"})", true},
      {trash, R"({"exactPath":"~/a","maxBytes":1})", false},
      {move, R"({"sourceExactPath":"~/a","destinationLocation":"home",
                 "destinationRelativePath":"b"})",
       true},
      {move, R"({"sourceExactPath":"~/a","exactPath":"~/b"})", false},
      {ls, R"({"toolId":"system.ls","location":"home","timeoutMs":1000})", true},
      {ls, R"({"location":"home"})", false},
      {ls, R"({"toolId":null})", false},
      {ls, R"({"toolId":"system.ls","timeoutMs":-1})", false},
      {ls, R"({"toolId":"system.ls","timeoutMs":1.5})", false},
      {ls, R"(["system.ls",null,null,null,true])", true},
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
      {create, R"(["/r","a.md","markdown","T","body","en"])", true},
      {create,
       R"({"destinationRoot":"/r","relativePath":"a.md","format":"md","title":"T",)"
       R"("content":"b"})",
       false},
      {exported, R"({"sourcePath":"/a","destinationRoot":"/r","relativePath":"b"})", true},
      {exported, R"({"sourcePath":"/a","destinationRoot":"/r","relativePath":null})", false},
      {patch,
       R"({"qualificationRoot":"/q","relativePath":"a.c","expectedSha256":"00",)"
       R"("replacements":[{"oldText":"a","newText":"b"},["c","d"]]})",
       true},
      {patch,
       R"({"qualificationRoot":"/q","relativePath":"a.c","expectedSha256":"00",)"
       R"("replacements":[{"oldText":"a","newText":"b","note":1}]})",
       false},
      {patch,
       R"({"qualificationRoot":"/q","relativePath":"a.c","expectedSha256":"00",)"
       R"("replacements":{"oldText":"a","newText":"b"}})",
       false},
      {run, R"({"toolId":"system.pwd","qualificationRoot":"/q"})", true},
      {run,
       R"({"toolId":"system.pwd","qualificationRoot":"/q","workingDirectory":null,)"
       R"("timeoutMs":120000})",
       true},
      {run, R"(["system.pwd","/q",null,null,null])", true},
      {run, R"({"toolId":"system.ls","qualificationRoot":"/q","location":"home"})", false},
      {run, R"({"toolId":"system.pwd","qualificationRoot":"/q","timeoutMs":2.0})", false},
      {run, R"({"toolId":"system.pwd","qualificationRoot":"/q","timeoutMs":-1})", false},
      {run,
       R"({"toolId":"system.pwd","qualificationRoot":"/q",)"
       R"("timeoutMs":18446744073709551616})",
       false},
      {calendar_read, R"({})", true},
      {calendar_read, R"({"calendarName":null,"relativeWindow":"this_week","maxEvents":5})", true},
      {calendar_read, R"({"relativeWindow":"This_week"})", false},
      {calendar_read, R"({"startLocalIso":null})", false},
      {calendar_read, R"({"maxEvents":null})", false},
      {calendar_read, R"({"maxEvents":1e2})", false},
      {calendar_read, R"({"window":"today"})", false},
      {calendar_create,
       R"({"calendarName":"Home","title":"T","startLocalIso":"2025-01-31T09:00:00",)"
       R"("endLocalIso":"2025-01-31T10:00:00","location":null})",
       true},
      {calendar_create, R"({"calendarName":"Home","title":"T","startLocalIso":"s"})", false},
      {calendar_create,
       R"({"calendarName":"Home","title":"T","startLocalIso":"s","endLocalIso":"e",)"
       R"("notes":5})",
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.valid) << c.text;
}

TEST(TypedArgumentsTest, DefaultsAndNullsReadAsTheRecordSays) {
  const auto list = read_text<DirectFileListRequest>(R"({"location":"downloads"})").value();
  EXPECT_EQ(list.location, NativeSpecialFolder::downloads);
  EXPECT_FALSE(list.relative_path);
  EXPECT_FALSE(list.choose_folder);
  EXPECT_EQ(list.max_entries, 2000u);

  const auto read = read_text<DirectFileReadRequest>(R"({"exactPath":"/a","location":null})");
  EXPECT_EQ(read.value().max_bytes, 2097152u);
  EXPECT_FALSE(read.value().location);

  const auto ls = read_text<DirectRegisteredLsRequest>(R"({"toolId":"system.ls"})").value();
  EXPECT_EQ(ls.timeout_ms, 30000u);

  const auto move = read_text<DirectFileMoveRequest>(
                        R"({"sourceLocation":"desktop","sourceRelativePath":"a",
                            "destinationExactPath":"~/b"})")
                        .value();
  EXPECT_EQ(move.source().location, NativeSpecialFolder::desktop);
  EXPECT_EQ(move.source().relative_path, "a");
  EXPECT_EQ(move.destination().exact_path, "~/b");
  EXPECT_FALSE(move.destination().location);

  const auto run =
      read_text<a6_tools::RegisteredToolRequest>(R"({"toolId":"t","qualificationRoot":"/q"})");
  EXPECT_EQ(run.value().timeout_ms, 30000u);

  const auto calendar =
      read_text<execution::apple::AppleCalendarReadRequest>(R"({"relativeWindow":"next_week"})")
          .value();
  EXPECT_EQ(calendar.max_events, 200u);
  EXPECT_EQ(calendar.relative_window, execution::apple::CalendarRelativeWindow::next_week);
  EXPECT_EQ(calendar.start_local_iso, "");

  const auto replace = read_text<ModStateReplaceRequest>(R"({"modId":"m","key":"k","value":null})");
  EXPECT_EQ(replace.value().value, std::nullopt);
}

TEST(TypedArgumentsTest, WordRequestRefusesASourceBackedDocument) {
  const auto plain = from_docx_arguments(
      foundation::read_json(R"({"title":"T","contentMarkdown":"# T","unknown":1})").value());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->title, "T");
  for (const char* text :
       {R"({"title":"T","sourceBackedDocument":{}})", R"({"sourceBackedDocument":null})",
        R"({"openAfterCreate":"yes"})", R"("T")"}) {
    EXPECT_EQ(from_docx_arguments(foundation::read_json(text).value()).error(),
              ToolProposalError::invalid_arguments())
        << text;
  }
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
