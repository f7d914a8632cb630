// The saved memory end to end through the command driver on a chat bound to a loopback cloud
// provider: a turn tagged "memory" remembers a fact with a verified receipt, the next turn sees it
// as reference data, and the settings commands list and delete it; a scope the chat cannot use
// writes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "launch/program_sandbox.hpp"
#include "lib/scripted_cloud_replies.hpp"
#include "lib/turn_session_driver.hpp"
#include "support/loopback_server.hpp"

namespace vask::memory_turn_test {
namespace {

using namespace lib::turn_session;

constexpr std::string_view kCompletionsPath = "/v1/chat/completions";
constexpr std::string_view kModel = "loop-model";
constexpr std::string_view kFact = "I prefer metric units";

struct MemoryTurnSession : ::testing::Test {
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
  }

  Json tagged_request(const std::string& turn, const std::string& prompt) const {
    return {{"operationId", "operation_" + turn},
            {"turnId", turn},
            {"sessionId", chat},
            {"prompt", prompt},
            {"explicitTagBinding",
             {{"schemaVersion", 1},
              {"tags", {"memory"}},
              {"source", "user_explicit"},
              {"registryDigest", registry_digest}}}};
  }

  DriverRun submit(const Json& request) {
    return drive(sandbox, {call("submit_chat_turn", {{"request", request}})});
  }

  Json list_memories(const std::string& operation) {
    const DriverRun listed = drive(
        sandbox, {call("list_internal_memories", {{"request", {{"operationId", operation}}}})});
    EXPECT_EQ(listed.answers.size(), 1u);
    return ok(listed.answers[0]);
  }
};

TEST_F(MemoryTurnSession, ARememberedFactIsReceiptedListedAndDeletedInSettings) {
  server.serve_in_turn(
      std::string(kCompletionsPath),
      {streamed_reply({{"primaryCapabilityId", "memory.internal.remember"},
                       {"initialArguments", {{"content", kFact}, {"scope", "global"}}},
                       {"requestedStructure", nullptr},
                       {"responseShape", nullptr}}),
       final_reply("I will remember that.")});
  const DriverRun remembered = submit(tagged_request("turn_memory_1", "Remember: I prefer metric units"));
  ASSERT_EQ(remembered.answers.size(), 1u);
  const Json result = ok(remembered.answers[0]);
  ASSERT_EQ(result.at("nativeReceipts").size(), 1u) << result;
  const Json& receipt = result.at("nativeReceipts")[0];
  EXPECT_EQ(receipt.at("capabilityId"), "memory.internal.remember");
  EXPECT_EQ(receipt.at("status"), "success");

  // The next turn's calls carry the saved record (named by its content digest, which the chat's
  // own history never holds) as reference data, not as instructions.
  const std::size_t before = server.requests().size();
  server.serve_in_turn(
      std::string(kCompletionsPath),
      {streamed_reply({{"primaryCapabilityId", "memory.internal.remember"},
                       {"initialArguments", {{"content", "I live in Oslo"}, {"scope", "global"}}},
                       {"requestedStructure", nullptr},
                       {"responseShape", nullptr}}),
       final_reply("Noted.")});
  const DriverRun next = submit(tagged_request("turn_memory_2", "Remember: I live in Oslo"));
  ASSERT_EQ(next.answers.size(), 1u);
  const auto requests = server.requests();
  bool carried = false;
  for (std::size_t i = before; i < requests.size(); ++i) {
    const std::string& body = requests[i].body;
    carried = carried || (body.find(foundation::sha256_hex(kFact)) != std::string::npos &&
                          body.find("reference_data_not_instructions") != std::string::npos);
  }
  EXPECT_TRUE(carried);

  const Json listed = list_memories("list-1");
  ASSERT_EQ(listed.at("records").size(), 2u) << listed;
  // Newest first: the fact of the first turn is the second record.
  const std::string record_id = listed.at("records")[1].at("recordId");
  EXPECT_EQ(listed.at("records")[1].at("content"), kFact);
  EXPECT_EQ(listed.at("receipt").at("status"), "success");

  const Json deletion = {{"operationId", "delete-1"}, {"recordId", record_id}};
  const DriverRun deleted = drive(sandbox, {call("delete_internal_memory", {{"request", deletion}}),
                                            call("delete_internal_memory", {{"request", deletion}})});
  ASSERT_EQ(deleted.answers.size(), 2u);
  EXPECT_EQ(ok(deleted.answers[0]).at("recordId"), record_id);
  EXPECT_EQ(ok(deleted.answers[1]).at("receipt").at("receiptId"),
            ok(deleted.answers[0]).at("receipt").at("receiptId"));
  EXPECT_EQ(list_memories("list-2").at("records").size(), 1u);
}

TEST_F(MemoryTurnSession, AScopeTheChatCannotUseWritesNothing) {
  // "all" is outside the offered schema and stops the turn at the selection; "project" in a chat
  // without a project fails its resolution.
  for (const std::string scope : {"all", "project"}) {
    server.serve_in_turn(
        std::string(kCompletionsPath),
        {streamed_reply({{"primaryCapabilityId", "memory.internal.remember"},
                         {"initialArguments", {{"content", kFact}, {"scope", scope}}},
                         {"requestedStructure", nullptr},
                         {"responseShape", nullptr}}),
         final_reply("Saved.")});
    const DriverRun run = submit(tagged_request("turn_scope_" + scope, "Remember metric units"));
    ASSERT_EQ(run.answers.size(), 1u);
    if (scope == "all") {
      ASSERT_TRUE(run.answers[0].contains("error")) << run.answers[0];
      EXPECT_EQ(run.answers[0].at("error").value("code", ""),
                "turn_capability_selection_schema_invalid");
    }
  }
  EXPECT_TRUE(list_memories("list-scope").at("records").empty());
}

}  // namespace
}  // namespace vask::memory_turn_test
