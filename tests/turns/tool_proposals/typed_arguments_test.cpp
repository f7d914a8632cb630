#include "turns/tool_proposals/typed_arguments.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "foundation/json_reader.hpp"
#include "turns/tool_proposals/direct_file_requests.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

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

TEST(TypedArgumentsTest, DirectRequestsFollowTheirFieldRules) {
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

}  // namespace
}  // namespace vask::turns::tool_proposals
