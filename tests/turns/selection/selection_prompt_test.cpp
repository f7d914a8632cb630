#include "turns/selection/selection_prompt.hpp"

#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

constexpr std::string_view kOptionalSuggestions =
    "You may include optional followUpSuggestions after finalResponse.";
constexpr std::string_view kAttachmentText = "Use attachmentContext as document evidence";

Json plain_contract() {
  WorkPlanContractInputs inputs;
  inputs.user_prompt = "What is 2 + 2?";
  inputs.local_clock = Json{{"localDate", "2026-03-01"}};
  inputs.private_project_document_context = nullptr;
  inputs.recent_conversation = Json::array({Json{{"role", "user"}, {"content", "hi"}}});
  inputs.native_route_tools = Json::array();
  inputs.public_retrieval_tools = Json::array();
  inputs.output_schema = Json{{"type", "object"}};
  return work_plan_contract(inputs);
}

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

std::size_t count_containing(const Json& instructions, std::string_view text) {
  std::size_t count = 0;
  for (const Json& item : instructions) {
    count += item.get_ref<const std::string&>().find(text) != std::string::npos ? 1 : 0;
  }
  return count;
}

TEST(WorkPlanContract, CloudTurnWithoutExtrasHasItsKeysInOrder) {
  Json contract = plain_contract();
  require_cloud_follow_up_suggestions(contract);
  SelectionContextBlocks blocks;
  blocks.personal_context = Json{{"profile", nullptr}};
  append_selection_context_blocks(contract, blocks);
  EXPECT_EQ(keys_of(contract),
            (std::vector<std::string>{"contract", "originalUserRequest", "localClock",
                                      "privateProjectDocumentContext", "recentConversation",
                                      "trustedFacts", "nativeRouteTools", "publicRetrievalTools",
                                      "outputSchema", "instructions", "personalContext"}));
  EXPECT_EQ(contract["contract"], "vask.model_work_plan.v1");
  EXPECT_EQ(contract["originalUserRequest"], "What is 2 + 2?");
}

// Digests of texts taken straight from the contract's definition, so a changed byte in any of
// the 23 instructions or the base task shows here.
TEST(WorkPlanContract, InstructionAndTaskTextsAreExact) {
  const Json contract = plain_contract();
  ASSERT_EQ(contract["instructions"].size(), 23U);
  EXPECT_EQ(foundation::digest_compact_json(contract["instructions"]),
            "123be0fbf41953669cdc1d8227b45b8e2002251df366169b2d8b2272c2366d15");
  EXPECT_EQ(foundation::sha256_hex(untagged_selection_base_task(std::nullopt, false)),
            "57a380765a7fb8a55a38f7b8df5379674d5f9da5872704b84c63c866df3e2737");
}

TEST(WorkPlanContract, CloudDemandsSuggestionsLocalKeepsThemOptional) {
  const Json local = plain_contract();
  EXPECT_EQ(count_containing(local["instructions"], kOptionalSuggestions), 1U);
  Json cloud = plain_contract();
  require_cloud_follow_up_suggestions(cloud);
  EXPECT_EQ(count_containing(cloud["instructions"], kOptionalSuggestions), 0U);
  const std::string eighth = cloud["instructions"][7];
  EXPECT_NE(eighth.find("must include 2 to 3 distinct contextual followUpSuggestions"),
            std::string::npos);
  EXPECT_NE(eighth.find("Do not add suggestions to tool proposals. Do not generate"),
            std::string::npos);
}

// Digests of the compact texts and examples taken straight from their definition.
TEST(LocalCompactContract, TextsExamplesAndKeysAreExact) {
  Json contract = plain_contract();
  make_local_compact_contract(contract);
  EXPECT_EQ(foundation::digest_compact_json(contract["instructions"]),
            "c1bea54b0b481bc104bc1f53884e9d05093c1852adb038dc84089cb09dd4c409");
  EXPECT_EQ(foundation::digest_compact_json(contract["selectionExamples"]),
            "e1185fda86f47f6beb95d95af2108951a4fcd11332897cd1e8c8a8b7d5f43b67");
  EXPECT_EQ(foundation::digest_compact_json(contract["outputFormat"]),
            "8aca254a5958a556d1d03cea30569f80a5e9d01376458116ed80f500a7ea08bb");
  const auto keys = keys_of(contract);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
            (std::vector<std::string>{"instructions", "outputFormat", "selectionExamples"}));
  EXPECT_NE(contract["instructions"][2].get<std::string>().find(
                R"({"capabilityId":"web.public.retrieve"})"),
            std::string::npos);
  EXPECT_EQ(foundation::write_compact_json(contract["selectionExamples"]).find("nativeCapability"),
            std::string::npos);
}

TEST(LocalCompactContract, ToolEntriesKeepIdAndFirstDescriptionLine) {
  const std::string accented = std::string(119, 'a') + "\u00e9\u00e9";  // two-byte letters
  struct Case {
    Json entry;
    Json compact;
  };
  const std::vector<Case> cases = {
      {Json{{"capabilityId", "files.read"}, {"description", "Reads.\r\nSecond line."},
            {"argumentsSchema", Json::object()}},
       Json{{"capabilityId", "files.read"}, {"description", "Reads."}}},
      {Json{{"capabilityId", "x"}, {"description", "Ends in CR\r"}},
       Json{{"capabilityId", "x"}, {"description", "Ends in CR\r"}}},
      {Json{{"capabilityId", "x"}, {"description", std::string(300, 'd')}},
       Json{{"capabilityId", "x"}, {"description", std::string(120, 'd')}}},
      {Json{{"capabilityId", "x"}, {"description", accented}},
       Json{{"capabilityId", "x"}, {"description", std::string(119, 'a') + "\u00e9"}}},
      {Json{{"description", 5}}, Json{{"capabilityId", nullptr}, {"description", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(foundation::write_compact_json(c.entry).substr(0, 60));
    Json contract = plain_contract();
    contract["nativeRouteTools"] = Json::array({c.entry});
    contract["publicRetrievalTools"] = Json::array({c.entry});
    make_local_compact_contract(contract);
    EXPECT_EQ(contract["nativeRouteTools"], Json::array({c.compact}));
    EXPECT_EQ(contract["publicRetrievalTools"], Json::array({c.compact}));
  }
}

TEST(PrivateProjectDocumentContext, ListsTheFirstTwelveDocuments) {
  EXPECT_TRUE(private_project_document_context({}).is_null());
  std::vector<data::ProjectDocumentRecord> documents(15);
  for (std::size_t i = 0; i < documents.size(); ++i) {
    documents[i].document_id = "project_document_" + std::to_string(i);
    documents[i].display_name = "Doc " + std::to_string(i);
    documents[i].sha256 = std::string(64, 'a');
    documents[i].project_id = "p";
  }
  const Json context = private_project_document_context(documents);
  EXPECT_EQ(context["available"], true);
  ASSERT_EQ(context["documents"].size(), 12U);
  EXPECT_EQ(context["documents"][11]["documentId"], "project_document_11");
  EXPECT_EQ(keys_of(context["documents"][0]),
            (std::vector<std::string>{"documentId", "displayName", "format", "sha256"}));
  EXPECT_EQ(context["documents"][0]["format"], "text");
}

TEST(SelectionContextBlocks, AttachmentsAndTaggedConversation) {
  const Json attachments = Json::array({Json{{"label", "a"}}, Json{{"label", "b"}}});
  Json contract = plain_contract();
  SelectionContextBlocks blocks;
  blocks.attachment_context = attachments;
  blocks.recent_conversation = Json::array();
  append_selection_context_blocks(contract, blocks);
  EXPECT_EQ(contract["attachmentContext"], attachments);
  ASSERT_EQ(contract["instructions"].size(), 24U);
  EXPECT_EQ(count_containing(contract["instructions"], kAttachmentText), 1U);
  EXPECT_EQ(contract["instructions"][23].get<std::string>().find(kAttachmentText), 0U);
  // Untagged contracts keep their own conversation in its place.
  EXPECT_EQ(contract["recentConversation"].size(), 1U);

  Json tagged = Json{{"contract", "vask.explicit_tag_tool_selection.v1"},
                     {"instructions", Json::array()}};
  const Json history = Json::array({Json{{"role", "assistant"}, {"content", "Paris"}}});
  SelectionContextBlocks tagged_blocks;
  tagged_blocks.recent_conversation = history;
  append_selection_context_blocks(tagged, tagged_blocks);
  EXPECT_EQ(keys_of(tagged), (std::vector<std::string>{"contract", "instructions",
                                                       "recentConversation", "personalContext"}));
  EXPECT_EQ(tagged["recentConversation"], history);
  ASSERT_EQ(tagged["instructions"].size(), 1U);
  EXPECT_EQ(tagged["instructions"][0].get<std::string>().find("Use recentConversation"), 0U);
}

TEST(SelectionContextBlocks, SelectedModAddsContextRuleAndTaskPrefix) {
  Json contract = plain_contract();
  const Json project = Json::array({Json{{"label", "project_instructions"}}});
  SelectionContextBlocks blocks;
  blocks.ambient_mod_instructions = "Be brief.";
  blocks.selected_mod_context = Json{{"mods", Json::array()}};
  blocks.project_context = project;
  append_selection_context_blocks(contract, blocks);
  const auto keys = keys_of(contract);
  EXPECT_EQ(std::vector<std::string>(keys.end() - 5, keys.end()),
            (std::vector<std::string>{"personalContext", "ambientModInstructions",
                                      "selectedModContext", "projectContext",
                                      "referenceEvidenceRule"}));
  EXPECT_EQ(contract["projectContext"], project);
  const Json& rule = contract["referenceEvidenceRule"];
  EXPECT_EQ(keys_of(rule), (std::vector<std::string>{"authority", "index", "toolProtocol",
                                                     "readSelection", "stateReadSelection",
                                                     "stateWriteSelection", "directAnswer"}));
  EXPECT_EQ(rule["stateWriteSelection"], (Json{{"nativeCapabilityId", "mods.state.replace"}}));

  const SelectionEnvironment environment{"linux", "x86_64", "m", "cloud", "2026-03-01"};
  const std::string task = selection_task_text(contract, "Base.", environment);
  EXPECT_TRUE(task.starts_with("Follow referenceEvidenceRule: choose a JSON tool selection when "
                               "work needs a reference read or saved state. Base. Environment:"));
  EXPECT_TRUE(selection_task_text(plain_contract(), "Base.", environment).starts_with("Base."));
}

// A project chat's plain question is answered by the selection itself, so the project's
// instructions and scratchpad reach it without a mod; a chat without a project gets no member.
TEST(SelectionContextBlocks, AProjectsContextIsShownWithoutAMod) {
  const Json project = Json::array({Json{{"label", "project_instructions"}}});
  Json contract = plain_contract();
  SelectionContextBlocks blocks;
  blocks.project_context = project;
  append_selection_context_blocks(contract, blocks);
  EXPECT_EQ(contract["projectContext"], project);
  EXPECT_FALSE(contract.contains("referenceEvidenceRule"));

  Json plain = plain_contract();
  append_selection_context_blocks(plain, SelectionContextBlocks{});
  EXPECT_FALSE(plain.contains("projectContext"));
}

TEST(SelectionTaskText, IdentityAndEnvironmentSentences) {
  const std::string agent = untagged_selection_base_task("Nim \"bo\"", false);
  EXPECT_TRUE(agent.ends_with(
      "VASK is the host app. Your conversational name is \"Nim \\\"bo\\\"\". Follow the supplied "
      "agent identity/style. The model identifier is your inference backend, not your "
      "conversational persona."));
  const std::string local = untagged_selection_base_task(std::nullopt, true);
  EXPECT_EQ(local.find("nativeCapabilityId"), std::string::npos);
  EXPECT_NE(local.find("capability now with capabilityId;"), std::string::npos);
  EXPECT_TRUE(local.ends_with("VASK is the host app. Speak as an AI assistant."));

  const SelectionEnvironment environment =
      host_selection_environment("qwen-local.gguf", "local", "2026-03-01");
  utsname name{};
  ASSERT_EQ(::uname(&name), 0);
  EXPECT_EQ(environment.architecture, name.machine);
  EXPECT_EQ(environment.system, "linux");
  EXPECT_EQ(selection_task_text(plain_contract(), "Base.", environment),
            "Base. Environment: VASK on linux (" + std::string(name.machine) +
                "); inference model qwen-local.gguf (local); local date 2026-03-01. Use these "
                "facts when asked.");
}

}  // namespace
}  // namespace vask::turns::selection
