// Chat attachments end to end through the command driver: files dropped on a chat become private
// verified copies, a repeated drop replays after the sources are gone, bad files are refused with
// their codes, and files sent with a turn on a loopback cloud provider reach the model that answers
// it, are summarised on the message and cannot be sent again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/child_process.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/loopback_server.hpp"
#include "support/streamed_completion.hpp"
#include "support/temp_dir.hpp"

namespace vask::lib::attachments_test {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace turn_session;

const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0"s;

fs::path write(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 0777;
}

// What the system tool `program` prints for `file`, without the trailing line feed.
std::string tool_output(const std::string& program, std::vector<std::string> arguments,
                        const fs::path& file) {
  foundation::ChildProcessOptions options;
  options.command.program = program;
  arguments.push_back(file.string());
  options.command.arguments = std::move(arguments);
  auto outcome = foundation::run_child_process(options);
  EXPECT_TRUE(outcome.has_value());
  if (!outcome) return "";
  std::string text = outcome->standard_output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

std::string sha256sum(const fs::path& file) {
  return tool_output("/usr/bin/sha256sum", {}, file).substr(0, 64);
}

// The private attachment folder somewhere under the data root.
fs::path attachment_folder(const ProgramSandbox& sandbox) {
  for (const auto& entry : fs::recursive_directory_iterator(sandbox.data_root())) {
    if (entry.is_directory() && entry.path().filename() == "attachments") return entry.path();
  }
  return {};
}

Json import_request(const std::string& chat, const std::string& operation,
                    const std::vector<fs::path>& paths) {
  Json texts = Json::array();
  for (const fs::path& path : paths) texts.push_back(path.string());
  return call("import_chat_attachments",
              {{"request", {{"operationId", operation}, {"sessionId", chat}, {"paths", texts}}}});
}

std::string new_chat(const ProgramSandbox& sandbox) {
  const DriverRun created = drive(
      sandbox, {call("create_chat_session", {{"request", {{"operationId", "op-chat"}}}})});
  return created.answers.empty() ? "" : ok(created.answers[0]).at("value").value("id", "");
}

TEST(ChatAttachmentsSession, DroppedFilesBecomePrivateCopiesAndARepeatReplaysWithoutSources) {
  ProgramSandbox sandbox;
  test_support::TempDir sources;
  const std::string chat = new_chat(sandbox);
  ASSERT_FALSE(chat.empty());
  const fs::path notes = write(sources.path() / "notes.log", "a note\n");
  fs::create_symlink(notes, sources.path() / "link");
  const std::vector<fs::path> paths = {write(sources.path() / "x.log", kPng),
                                       write(sources.path() / "utf16", "\xff\xfeh\0i\0"s),
                                       write(sources.path() / "y.log", "\0\x01\x02\x03"s),
                                       sources.path() / "link"};

  const DriverRun first = drive(sandbox, {import_request(chat, "op-drop", paths)});
  ASSERT_EQ(first.answers.size(), 1u);
  const Json records = ok(first.answers[0]);
  ASSERT_TRUE(records.is_array() && records.size() == 4u) << records;
  struct Expected {
    std::string name, media_type, kind, extraction;
  };
  const std::vector<Expected> expected = {{"x.log", "image/png", "image", "not_text"},
                                          {"utf16", "text/plain", "text", "complete"},
                                          {"y.log", "text/plain", "file", "not_text"},
                                          {"notes.log", "text/plain", "text", "complete"}};
  const fs::path folder = attachment_folder(sandbox);
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(mode_of(folder), 0700u);
  for (const Expected& want : expected) {
    const auto found = std::find_if(records.begin(), records.end(), [&](const Json& record) {
      return record.at("displayName") == want.name;
    });
    ASSERT_NE(found, records.end()) << want.name << records;
    EXPECT_EQ(found->at("mediaType"), want.media_type) << want.name;
    EXPECT_EQ(found->at("kind"), want.kind) << want.name;
    EXPECT_EQ(found->at("textExtraction"), want.extraction) << want.name;
    EXPECT_EQ(found->at("turnId"), nullptr);
    const fs::path copy = folder / (found->at("attachmentId").get<std::string>() + ".blob");
    EXPECT_EQ(mode_of(copy), 0600u) << copy;
    EXPECT_EQ(found->at("contentDigest"), sha256sum(copy)) << want.name;
  }

  fs::remove_all(sources.path());
  const DriverRun again = drive(sandbox, {import_request(chat, "op-drop", paths)});
  ASSERT_EQ(again.answers.size(), 1u);
  EXPECT_EQ(ok(again.answers[0]), records);
}

TEST(ChatAttachmentsSession, FilesThatAreNotAttachableAreRefusedWithTheirCodes) {
  ProgramSandbox sandbox;
  test_support::TempDir sources;
  const std::string chat = new_chat(sandbox);
  ASSERT_FALSE(chat.empty());
  const fs::path fifo = sources.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {fifo, "attachment_not_file"},
      {"/dev/zero", "attachment_not_file"},
      {sources.path(), "attachment_not_file"},
      {write(sources.path() / "empty.txt", ""), "attachment_size_unsupported"},
      {write(sources.path() / "big.bin", std::string(8'388'609, 'b')),
       "attachment_size_unsupported"},
  };
  std::vector<Json> lines;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    lines.push_back(import_request(chat, "op-bad-" + std::to_string(i), {cases[i].first}));
  }
  const DriverRun run = drive(sandbox, lines);
  ASSERT_EQ(run.answers.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(run.answers[i].contains("error")) << run.answers[i];
    EXPECT_EQ(run.answers[i].at("error").at("code"), cases[i].second) << cases[i].first;
  }
  const fs::path folder = attachment_folder(sandbox);
  if (!folder.empty()) {
    EXPECT_TRUE(fs::is_empty(folder));
  }
}

struct CloudAttachmentSession : ::testing::Test {
  ProgramSandbox sandbox;
  test_support::LoopbackServer server;
  test_support::TempDir sources;
  std::string chat;

  void SetUp() override {
    chat = prepare_cloud_chat(sandbox, server, "loop-model").second;
    ASSERT_FALSE(chat.empty());
    // The capability selection answers the turn directly.
    server.serve("/v1/chat/completions",
                 test_support::streamed_completion(
                     R"({"finalResponse":"A tiny picture.","followUpSuggestions":["More?","Why?"]})"));
  }

  Json turn(const std::string& turn_id, const Json& ids) {
    return call("submit_chat_turn", {{"request",
                                      {{"operationId", "operation_" + turn_id},
                                       {"turnId", turn_id},
                                       {"sessionId", chat},
                                       {"prompt", "What is in the picture?"},
                                       {"attachmentIds", ids}}}});
  }
};

TEST_F(CloudAttachmentSession, AttachedImageAndMarkdownReachTheAnsweringModelAndAreListedOnce) {
  const fs::path image = write(sources.path() / "square.png", kPng);
  const fs::path notes = write(sources.path() / "plan.md", "# Plan\n\nPaint the fence.\n");
  const DriverRun staged = drive(sandbox, {import_request(chat, "op-turn", {image, notes})});
  ASSERT_EQ(staged.answers.size(), 1u);
  const Json records = ok(staged.answers[0]);
  ASSERT_EQ(records.size(), 2u) << records;
  const Json ids = {records[0].at("attachmentId"), records[1].at("attachmentId")};
  const Json image_id = records[0].at("displayName") == "square.png" ? records[0].at("attachmentId")
                                                                    : records[1].at("attachmentId");

  const std::size_t before = server.request_count();
  const DriverRun run = drive(sandbox, {turn("turn_pic_1", ids), turn("turn_pic_2", Json::array({image_id})),
                                        call("list_chat_messages", {{"sessionId", chat}})});
  ASSERT_EQ(run.answers.size(), 3u);
  ASSERT_TRUE(run.answers[0].contains("ok")) << run.answers[0];
  ASSERT_TRUE(run.answers[1].contains("error") && run.answers[1].at("error").is_object())
      << run.answers[1];
  EXPECT_EQ(run.answers[1].at("error").at("code"), "attachment_already_submitted");

  // The turn's first call, the capability selection, answers it, so its request must carry the
  // image's bytes (Base64 by the system tool) and the Markdown under its header. The header sits
  // in the contract, which is JSON inside the request's JSON: its line breaks are escaped twice.
  ASSERT_GT(server.request_count(), before);
  const std::string& body = server.requests()[before].body;
  EXPECT_NE(body.find("data:image/png;base64," + tool_output("/usr/bin/base64", {"-w0"}, image)),
            std::string::npos);
  EXPECT_NE(body.find(R"(Name: plan.md\\nMedia type: text/markdown)"), std::string::npos);
  EXPECT_NE(body.find("Paint the fence."), std::string::npos);

  const Json messages = ok(run.answers[2]);
  ASSERT_GE(messages.size(), 1u) << messages;
  const Json summary = messages[0].at("metadata").at("attachments");
  ASSERT_EQ(summary.size(), 2u) << summary;
  for (const Json& item : summary) {
    EXPECT_FALSE(item.contains("sessionId"));
    if (item.at("attachmentId") == image_id) EXPECT_EQ(item.at("document"), nullptr);
    else EXPECT_EQ(item.at("document").at("format"), "markdown") << item;
  }
}

}  // namespace
}  // namespace vask::lib::attachments_test
