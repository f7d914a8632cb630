// Model supply end to end: sessions of JSON lines through the command driver, with the native
// picker answered by --pick-file and downloads served by a loopback server.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/child_process.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "support/gguf_metadata_fixture.hpp"
#include "support/loopback_server.hpp"

namespace vask::lib {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using test_support::ProgramSandbox;

constexpr std::string_view kBuiltIn = "gemma-4-e2b-it-qat-q4_0";
constexpr std::string_view kUpdated = "vask://local-models-updated";

struct Session {
  std::vector<Json> answers;  // the ok/error lines, in order
  std::vector<Json> events;   // the event lines, in order
};

Session run_session(const ProgramSandbox& sandbox, const std::vector<Json>& requests,
                    std::vector<std::string> arguments = {}) {
  std::string input;
  for (const Json& request : requests) input += foundation::write_compact_json(request) + "\n";
  foundation::ChildProcessOptions options;
  options.command = sandbox.command(VASK_INVOKE_PATH, std::move(arguments));
  options.standard_input = std::move(input);
  options.time_limit = std::chrono::seconds(60);
  auto outcome = foundation::run_child_process(options);
  EXPECT_TRUE(outcome.has_value()) << outcome.error().message;
  Session session;
  if (!outcome) return session;
  EXPECT_EQ(outcome->status.exit_code, 0) << outcome->standard_error;
  for (const std::string& line : test_support::split_lines(outcome->standard_output)) {
    auto json = foundation::read_json(line);
    EXPECT_TRUE(json.has_value()) << line;
    if (!json) continue;
    (json->contains("event") ? session.events : session.answers).push_back(*json);
  }
  EXPECT_EQ(session.answers.size(), requests.size()) << outcome->standard_output;
  return session;
}

Json call(std::string command, Json args = Json::object()) {
  return Json{{"command", std::move(command)}, {"args", std::move(args)}};
}

// The ok value of an answer; the answer itself when it is an error, to show it.
Json ok(const Json& answer) { return answer.contains("ok") ? answer.at("ok") : answer; }

std::string error_code(const Json& answer) {
  if (!answer.contains("error")) return "<no error>";
  const Json& error = answer.at("error");
  return error.is_object() ? error.value("code", "<no code>") : error.get<std::string>();
}

std::size_t count_events(const Session& session, std::string_view name) {
  std::size_t count = 0;
  for (const Json& event : session.events) count += event.at("event") == name ? 1 : 0;
  return count;
}

// The state of the model `model_id` in a list_local_models answer.
std::string state_of(const Json& models, std::string_view model_id) {
  for (const Json& model : models) {
    if (model.at("modelId") == model_id) return model.at("state").get<std::string>();
  }
  return "<not listed>";
}

TEST(ModelSupplySessionTest, AUserAddsAGgufAcceptsTheAgreementAndSetupCompletes) {
  ProgramSandbox sandbox;
  const fs::path model = sandbox.home() / "Tiny.gguf";
  const fs::path text = sandbox.home() / "notes.txt";
  ASSERT_TRUE(test_support::write_gguf_metadata_file(model, "llama", "Fixture"));
  std::ofstream(text) << "not a model";

  const Session first = run_session(
      sandbox,
      {call("get_cloud_provider_catalog"), call("accept_license"),
       call("get_cloud_provider_catalog"), call("add_local_model"), call("list_local_models"),
       call("get_setup_state"), call("add_local_model")},
      {"--pick-file", model.string(), "--pick-file", text.string()});
  ASSERT_EQ(first.answers.size(), 7u);
  EXPECT_EQ(first.answers[0].at("error"), "accept the current license before setup");
  EXPECT_EQ(ok(first.answers[1]).at("licenseAccepted"), true);
  EXPECT_EQ(ok(first.answers[1]).at("completed"), false) << "no model is ready yet";
  EXPECT_TRUE(first.answers[2].contains("ok")) << first.answers[2];

  const Json added = ok(first.answers[3]);
  ASSERT_TRUE(added.contains("modelId")) << added;
  const std::string model_id = added.at("modelId");
  EXPECT_EQ(model_id.rfind("local_model_", 0), 0u);
  EXPECT_EQ(added.at("architecture"), "llama");
  EXPECT_EQ(added.at("displayName"), "Fixture");
  EXPECT_EQ(added.at("isDefault"), true);
  EXPECT_EQ(added.at("state"), "ready");
  EXPECT_EQ(count_events(first, kUpdated), 1u);

  const Json listed = ok(first.answers[4]);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].at("modelId"), kBuiltIn);
  EXPECT_EQ(listed[0].at("isDefault"), false);

  const Json setup = ok(first.answers[5]);
  EXPECT_EQ(setup.at("assistantModelReady"), true);
  EXPECT_EQ(setup.at("routingModelReady"), true) << "this build pins no router";
  EXPECT_EQ(setup.at("completed"), true);
  EXPECT_EQ(error_code(first.answers[6]), "local_model_invalid");

  // The file touched, then gone: listed by its metadata, and the assistant no longer ready.
  const auto touched = fs::last_write_time(model) + std::chrono::seconds(3);
  fs::last_write_time(model, touched);
  const Session second = run_session(sandbox, {call("list_local_models"), call("get_setup_state")});
  EXPECT_EQ(state_of(ok(second.answers[0]), model_id), "changed");
  EXPECT_EQ(ok(second.answers[1]).at("assistantModelReady"), false);

  fs::remove(model);
  const Session third = run_session(sandbox, {call("list_local_models"), call("get_setup_state")});
  EXPECT_EQ(state_of(ok(third.answers[0]), model_id), "missing");
  EXPECT_EQ(ok(third.answers[1]).at("assistantModelReady"), false);
  EXPECT_EQ(ok(third.answers[1]).at("completed"), false);
}

// A model added while the default can answer leaves the default alone; once the default's file
// is gone, the next model added becomes the default and the assistant is ready again.
TEST(ModelSupplySessionTest, AModelAddedWhileTheDefaultCannotAnswerBecomesTheDefault) {
  ProgramSandbox sandbox;
  const fs::path first_model = sandbox.home() / "First.gguf";
  const fs::path second_model = sandbox.home() / "Second.gguf";
  const fs::path third_model = sandbox.home() / "Third.gguf";
  ASSERT_TRUE(test_support::write_gguf_metadata_file(first_model, "llama", "First"));
  ASSERT_TRUE(test_support::write_gguf_metadata_file(second_model, "llama", "Second"));
  ASSERT_TRUE(test_support::write_gguf_metadata_file(third_model, "llama", "Third"));

  const Session before = run_session(
      sandbox, {call("accept_license"), call("add_local_model"), call("add_local_model")},
      {"--pick-file", first_model.string(), "--pick-file", second_model.string()});
  ASSERT_EQ(before.answers.size(), 3u);
  EXPECT_EQ(ok(before.answers[1]).at("isDefault"), true);
  EXPECT_EQ(ok(before.answers[2]).at("isDefault"), false) << "the default can still answer";

  fs::remove(first_model);
  const Session after = run_session(sandbox, {call("add_local_model"), call("get_setup_state")},
                                    {"--pick-file", third_model.string()});
  ASSERT_EQ(after.answers.size(), 2u);
  EXPECT_EQ(ok(after.answers[0]).at("isDefault"), true) << after.answers[0];
  EXPECT_EQ(ok(after.answers[1]).at("assistantModelReady"), true);
}

TEST(ModelSupplySessionTest, APinnedAssistantModelDownloadsVerifiesAndListsReady) {
  ProgramSandbox sandbox;
  const fs::path fixture = sandbox.home() / "assistant.gguf";
  ASSERT_TRUE(test_support::write_gguf_metadata_file(fixture, "gemma4", "Assistant",
                                                     std::string(300 * 1024, 'w')));
  std::ifstream in(fixture, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  test_support::LoopbackServer server;
  test_support::ScriptedReply reply;
  reply.content_type = "application/octet-stream";
  for (std::size_t at = 0; at < bytes.size(); at += 64 * 1024) {
    reply.pieces.push_back(bytes.substr(at, 64 * 1024));
  }
  reply.stream = true;
  reply.pause_between_pieces = std::chrono::milliseconds(60);
  server.serve("/assistant.gguf", reply);

  const Json manifest = {
      {"schemaVersion", 1},
      {"artifacts",
       {{{"id", "assistant.gemma-4-e2b.q4_0"},
         {"fileName", "gemma-4-e2b-it-qat-q4_0.gguf"},
         {"url", server.origin() + "/assistant.gguf"},
         {"sha256", foundation::sha256_hex(bytes)},
         {"byteLength", bytes.size()}},
        {{"id", "assistant.gemma-4-e2b.mmproj"},
         {"fileName", "gemma-4-e2b-it-mmproj.gguf"},
         {"sha256", nullptr},
         {"byteLength", nullptr}}}}};
  const fs::path manifest_file = sandbox.home() / "manifest.json";
  std::ofstream(manifest_file) << foundation::write_compact_json(manifest);

  const Json download = {{"artifactId", "assistant.gemma-4-e2b.q4_0"}};
  const Session session = run_session(
      sandbox,
      {call("download_model_artifact", download), Json{{"await", kUpdated}},
       call("get_model_download_status", download), call("list_local_models"),
       call("get_setup_state"),
       call("download_model_artifact", {{"artifactId", "assistant.gemma-4-e2b.mmproj"}})},
      {"--model-manifest", manifest_file.string()});
  ASSERT_EQ(session.answers.size(), 6u);
  EXPECT_EQ(ok(session.answers[0]).at("state"), "downloading");
  EXPECT_EQ(session.answers[1], (Json{{"ok", nullptr}}));
  EXPECT_EQ(ok(session.answers[2]).at("state"), "completed");
  EXPECT_EQ(state_of(ok(session.answers[3]), kBuiltIn), "ready");
  EXPECT_EQ(ok(session.answers[4]).at("assistantModelReady"), true);
  EXPECT_EQ(error_code(session.answers[5]), "artifact_unpinned");

  std::vector<Json> progress;
  for (const Json& event : session.events) {
    if (event.at("event") == "model-download-progress") progress.push_back(event.at("payload"));
  }
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.back(), (Json{{"artifactId", "assistant.gemma-4-e2b.q4_0"},
                                   {"receivedBytes", bytes.size()},
                                   {"totalBytes", bytes.size()}}));
  std::ifstream placed(sandbox.data_root() / "models" / "gemma-4-e2b-it-qat-q4_0.gguf",
                       std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(placed)),
                        std::istreambuf_iterator<char>()),
            bytes);
}

// The rows of a get_setup_state answer, grouped by artifact id.
std::map<std::string, std::vector<Json>> setup_rows(const Json& setup) {
  std::map<std::string, std::vector<Json>> rows;
  for (const Json& model : setup.at("models")) rows[model.at("artifactId")].push_back(model);
  return rows;
}

TEST(ModelSupplySessionTest, APinnedRouterIsListedOnceAndDownloadsBeforeRoutingIsReady) {
  ProgramSandbox sandbox;
  const std::string bytes(96 * 1024, 'r');
  test_support::LoopbackServer server;
  test_support::ScriptedReply reply;
  reply.content_type = "application/octet-stream";
  reply.pieces = {bytes};
  server.serve("/router.gguf", reply);
  constexpr std::string_view kRouter = "router.micro-router.q8_0";
  const Json manifest = {
      {"schemaVersion", 1},
      {"artifacts",
       {{{"id", kRouter},
         {"fileName", "VASK-Qwen3-0.6B-Production-MicroRouter-Q8_0.gguf"},
         {"url", server.origin() + "/router.gguf"},
         {"sha256", foundation::sha256_hex(bytes)},
         {"byteLength", bytes.size()}},
        {{"id", "assistant.gemma-4-e2b.q4_0"},
         {"fileName", "gemma-4-e2b-it-qat-q4_0.gguf"},
         {"sha256", foundation::sha256_hex("no source")},
         {"byteLength", 9}},
        {{"id", "assistant.gemma-4-e2b.mmproj"},
         {"fileName", "gemma-4-e2b-it-mmproj.gguf"},
         {"url", server.origin() + "/unpinned.gguf"},
         {"sha256", nullptr},
         {"byteLength", nullptr}}}}};
  const fs::path manifest_file = sandbox.home() / "manifest.json";
  std::ofstream(manifest_file) << foundation::write_compact_json(manifest);

  const Json download = {{"artifactId", kRouter}};
  const Session session =
      run_session(sandbox,
                  {call("get_setup_state"), call("download_model_artifact", download),
                   Json{{"await", kUpdated}}, call("get_setup_state")},
                  {"--model-manifest", manifest_file.string()});
  ASSERT_EQ(session.answers.size(), 4u);
  const Json before = ok(session.answers[0]);
  EXPECT_EQ(before.at("routingModelReady"), false) << "the pinned router is not in place";
  // Only a pinned file with a source offers a download.
  auto rows = setup_rows(before);
  ASSERT_EQ(rows[std::string(kRouter)].size(), 1u) << before;
  EXPECT_EQ(rows[std::string(kRouter)][0].at("downloadable"), true);
  ASSERT_EQ(rows["assistant.gemma-4-e2b.q4_0"].size(), 1u) << before;
  EXPECT_EQ(rows["assistant.gemma-4-e2b.q4_0"][0].at("downloadable"), false);
  ASSERT_EQ(rows["assistant.gemma-4-e2b.mmproj"].size(), 1u) << before;
  EXPECT_EQ(rows["assistant.gemma-4-e2b.mmproj"][0].at("downloadable"), false);
  EXPECT_EQ(ok(session.answers[1]).at("state"), "downloading") << session.answers[1];
  EXPECT_EQ(ok(session.answers[3]).at("routingModelReady"), true) << session.answers[3];
}

}  // namespace
}  // namespace vask::lib
