// Office deliverables end to end through the command driver on a chat bound to a loopback cloud
// provider: a turn tagged "spreadsheet" or "document" writes its file once into the user's
// Downloads, owner-only, with a verified receipt and an artifact listed for the chat; the same
// turn sent again replays its receipt and writes no second file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cloud_transport/loopback_provider.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/loopback_server.hpp"

namespace vask::deliverable_turn_test {
namespace {

namespace fs = std::filesystem;
using namespace lib::turn_session;

constexpr std::string_view kCompletionsPath = "/v1/chat/completions";
constexpr std::string_view kModel = "loop-model";

test_support::ScriptedReply streamed_reply(const Json& content) {
  return cloud_transport::testing::chat_completion_deltas(foundation::write_compact_json(content),
                                                          16);
}

test_support::ScriptedReply final_reply(std::string_view answer) {
  return streamed_reply({{"finalResponse", answer},
                         {"evidenceDisposition", "complete"},
                         {"followUpSuggestions", {"What else?", "Anything more?"}}});
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The workbook a spreadsheet-tagged turn proposes, as the selection's bare arguments.
Json budget_workbook() {
  return foundation::read_json(
             R"({"sheetName":"Budget","headers":[{"label":"Item","format":"text"},)"
             R"({"label":"Cost","format":"number"}],)"
             R"("rows":[["Rent",1200],["Food",300]],"formulas":[],)"
             R"("note":null,"outputFilename":"Budget.xlsx","openAfterCreate":false,)"
             R"("additionalSheets":[]})")
      .value();
}

// The Word request a document-tagged turn proposes, as Markdown for the Word recovery to read.
Json board_memo() {
  return {{"title", "Board Memo"},
          {"contentMarkdown",
           "# Board Memo\n\n## Results\n\nRevenue grew steadily through the quarter.\n\n"
           "> Costs stayed flat.\n\n- Hiring paused\n- Cash is strong\n\n"
           "| Metric | Value |\n| --- | --- |\n| Margin a\\|b | 12% |\n"},
          {"outputFilename", "memo.docx"},
          {"pageCount", nullptr},
          {"openAfterCreate", false}};
}

struct DeliverableTurnSession : ::testing::Test {
  ProgramSandbox sandbox;
  test_support::LoopbackServer server;
  std::string chat;
  std::string registry_digest;

  void SetUp() override {
    chat = prepare_cloud_chat(sandbox, server, kModel).second;
    ASSERT_FALSE(chat.empty());
    const DriverRun tags = drive(sandbox, {call("list_explicit_tags", {{"sessionId", chat}})});
    ASSERT_EQ(tags.answers.size(), 1u);
    registry_digest = ok(tags.answers[0]).value("registryDigest", "");
    ASSERT_FALSE(registry_digest.empty()) << tags.answers[0];
    fs::create_directories(sandbox.home() / "Downloads");
  }

  Json tagged_request(const std::string& turn, const std::string& tag,
                      const std::string& prompt) const {
    return {{"operationId", "operation_" + turn},
            {"turnId", turn},
            {"sessionId", chat},
            {"prompt", prompt},
            {"explicitTagBinding",
             {{"schemaVersion", 1},
              {"tags", {tag}},
              {"source", "user_explicit"},
              {"registryDigest", registry_digest}}}};
  }

  std::vector<fs::path> downloads() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(sandbox.home() / "Downloads")) {
      files.push_back(entry.path());
    }
    return files;
  }
};

TEST_F(DeliverableTurnSession, ATaggedDeliverableIsWrittenOnceVerifiedListedAndReplayed) {
  struct Case {
    std::string tag;
    std::string capability;
    Json arguments;
    std::string file_name;
    std::string prompt;
  };
  const Case cases[] = {
      {"spreadsheet", "deliverables.export_financial_xlsx", budget_workbook(), "Budget.xlsx",
       "Make a budget workbook named Budget.xlsx with rent 1200 and food 300"},
      {"document", "deliverables.export_executive_docx", board_memo(), "memo.docx",
       "Write a board memo named memo.docx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    for (const auto& file : downloads()) fs::remove(file);
    server.serve_in_turn(std::string(kCompletionsPath),
                         {streamed_reply(c.arguments), final_reply("It is in your Downloads.")});
    const Json request = tagged_request("turn_" + c.tag, c.tag, c.prompt);
    const DriverRun first =
        drive(sandbox, {call("submit_chat_turn", {{"request", request}}),
                        call("list_artifacts", {{"sessionId", chat}})});
    ASSERT_EQ(first.answers.size(), 2u);
    const Json result = ok(first.answers[0]);
    ASSERT_TRUE(result.contains("nativeReceipts")) << first.answers[0];
    ASSERT_EQ(result.at("nativeReceipts").size(), 1u) << result;
    const Json& receipt = result.at("nativeReceipts")[0];
    EXPECT_EQ(receipt.at("capabilityId"), c.capability);
    EXPECT_EQ(receipt.at("status"), "success") << receipt;

    const fs::path written = sandbox.home() / "Downloads" / c.file_name;
    ASSERT_EQ(downloads(), std::vector<fs::path>{written});
    struct stat info {};
    ASSERT_EQ(::stat(written.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);
    // The receipt's result names the bytes on disk.
    const Json& native = receipt.at("nativeResult");
    const std::string bytes = file_bytes(written);
    EXPECT_EQ(native.at("canonicalPath"), written.string()) << native;
    EXPECT_EQ(native.at("displayName"), c.file_name);
    EXPECT_EQ(native.at("byteCount"), bytes.size());
    EXPECT_EQ(native.at("contentSha256"), foundation::sha256_hex(bytes));
    EXPECT_EQ(native.at("openedInOffice"), false);

    const Json artifacts = ok(first.answers[1]);
    const auto listed = std::ranges::find_if(
        artifacts, [&](const Json& row) { return row.value("displayName", "") == c.file_name; });
    ASSERT_NE(listed, artifacts.end()) << artifacts;
    EXPECT_EQ(listed->at("verificationState"), "verified") << *listed;

    // Sent again, the turn replays its receipt: the file is not written a second time.
    fs::remove(written);
    server.serve_in_turn(std::string(kCompletionsPath),
                         {streamed_reply(c.arguments), final_reply("It is in your Downloads.")});
    const DriverRun again = drive(sandbox, {call("submit_chat_turn", {{"request", request}})});
    ASSERT_EQ(again.answers.size(), 1u);
    const Json replayed = ok(again.answers[0]);
    ASSERT_TRUE(replayed.contains("nativeReceipts")) << again.answers[0];
    EXPECT_EQ(replayed.at("nativeReceipts"), result.at("nativeReceipts"));
    EXPECT_TRUE(downloads().empty());
  }
}

}  // namespace
}  // namespace vask::deliverable_turn_test
