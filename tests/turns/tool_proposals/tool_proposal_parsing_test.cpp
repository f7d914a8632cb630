#include "turns/tool_proposals/tool_proposal_parsing.hpp"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "execution/files/file_registry_fixture.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "support/temp_dir.hpp"
#include "turns/tool_proposals/proposal_fixtures.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;
using testing::manifest_of;
using testing::turn_context;

constexpr const char* kRequest = "Please read /home/ann/notes.txt and list my Desktop";

std::vector<std::string> sixteen_ids(int count) {
  std::vector<std::string> ids;
  for (int i = 0; i < count; ++i) ids.push_back("demo.tool" + std::to_string(i));
  return ids;
}

std::string envelope_of_ids(const std::vector<std::string>& ids) {
  std::string proposals;
  for (const std::string& id : ids) {
    proposals += (proposals.empty() ? "" : ",") +
                 std::string(R"({"capabilityId":")") + id + R"(","arguments":{}})";
  }
  return R"({"proposals":[)" + proposals + "]}";
}

struct ParseCase {
  std::string name;
  std::string answer;
  std::vector<std::string> accepted;
  std::string code;        // empty: accepted
  std::string field_path;  // of InvalidArgumentsAt
  bool transport_receipt = false;
};

// The file tools as the execution registry registers them, beside seventeen demo tools and a
// navigation target with the routing fixtures' descriptors.
const routing::CapabilityManifest& answer_table_manifest() {
  static const routing::CapabilityManifest manifest = [] {
    test_support::TempDir journal;
    routing::CapabilityManifest files =
        execution::files::testing::file_registry(journal.path(), {}).manifest();
    std::vector<std::string> extra = sixteen_ids(17);
    extra.push_back("app.settings.open");
    for (const std::string& id : extra) {
      if (!files.register_capability(routing::testing::descriptor(id))) std::abort();
    }
    return files;
  }();
  return manifest;
}

ToolProposalParseAttemptV2 parse(const ParseCase& c) {
  const foundation::ManualClock clock(1797551999000);
  return parse_tool_proposals_internal_attempt_with_diagnostic_ref(
      c.answer, turn_context(c.accepted, kRequest), answer_table_manifest(), std::nullopt, false,
      std::nullopt, clock, deliverable_argument_models());
}

std::string attempt_bytes(const ToolProposalParseAttemptV2& attempt) {
  Json written = Json::object();
  written["outcome"] = attempt.outcome ? foundation::write_json_value(*attempt.outcome)
                                       : Json(attempt.outcome.error().debug_rendering());
  written["transport"] = foundation::write_json_value(attempt.transport_envelope_normalization);
  return foundation::write_compact_json(written);
}

TEST(ToolProposalParsingTest, AnswerTable) {
  const std::string read_ok =
      R"({"schemaVersion":1,"turnId":"turn-1","proposals":[{"capabilityId":"files.read",)"
      R"("arguments":{"exactPath":"/home/ann/notes.txt"}}]})";
  const std::string long_id(10 * 1024, 'x');
  const std::vector<ParseCase> cases = {
      {"canonical", read_ok, {"files.read"}, "", "", false},
      {"fenced with prose", "Sure!\n```json\n" + read_ok + "\n```\nDone.", {"files.read"}, "", ""},
      {"no turn id or version",
       R"({"proposals":[{"capabilityId":"files.read","arguments":{"exactPath":"/home/ann/notes.txt"}}]})",
       {"files.read"}, "", "", true},
      {"bare array", R"([{"capabilityId":"files.list","arguments":{"location":"desktop"}}])",
       {"files.list"}, "", "", true},
      {"keyed by capability", R"({"files.list":{"location":"desktop"}})", {"files.list"}, "", "",
       true},
      {"flat call rebuilt from the schema",
       R"({"capabilityId":"files.read","exactPath":"/home/ann/notes.txt"})", {"files.read"}, "",
       "", true},
      {"navigation beside a file tool",
       R"({"proposals":[{"type":"object","arguments":{"location":"desktop"}}]})",
       {"app.settings.open", "files.list"}, "", "", true},
      {"prose only", "I cannot help with that.", {"files.read"},
       "tool_proposal_invalid_transport_syntax", ""},
      {"bare string", "\"files.read\"", {"files.read"}, "invalid_output", ""},
      {"sixteen proposals", envelope_of_ids(sixteen_ids(16)), sixteen_ids(16), "", "", true},
      {"seventeen proposals", envelope_of_ids(sixteen_ids(17)), sixteen_ids(17), "invalid_output",
       "", true},
      {"no proposals", R"({"proposals":[]})", {"files.read"}, "invalid_output", "", true},
      {"duplicate ids", envelope_of_ids({"demo.tool1", "demo.tool1"}), {"demo.tool1"},
       "invalid_arguments", "", true},
      {"schema version 2",
       R"({"schemaVersion":2,"turnId":"turn-1","proposals":[{"capabilityId":"demo.tool1","arguments":{}}]})",
       {"demo.tool1"}, "invalid_output", ""},
      {"turn id in other case",
       R"({"schemaVersion":1,"turnId":"TURN-1","proposals":[{"capabilityId":"demo.tool1","arguments":{}}]})",
       {"demo.tool1"}, "invalid_output", ""},
      {"unknown key",
       R"({"schemaVersion":1,"turnId":"turn-1","reasoning":"x","proposals":[{"capabilityId":"demo.tool1","arguments":{}}]})",
       {"demo.tool1"}, "invalid_output", ""},
      {"id not accepted", envelope_of_ids({"demo.tool2"}), {"demo.tool1"},
       "capability_not_accepted", "", true},
      {"long id not accepted", envelope_of_ids({long_id}), {"demo.tool1"},
       "capability_not_accepted", "", true},
      {"accepted but unregistered", envelope_of_ids({"mail.send"}), {"mail.send"},
       "capability_unavailable", "", true},
      {"arguments not an object",
       R"({"proposals":[{"capabilityId":"demo.tool1","arguments":null}]})", {"demo.tool1"},
       "invalid_arguments", "", true},
      {"path not in the request",
       R"({"proposals":[{"capabilityId":"files.read","arguments":{"exactPath":"/etc/shadow"}}]})",
       {"files.read"}, "invalid_arguments", "/arguments/exactPath", true},
      {"quoted path repaired",
       R"({"proposals":[{"capabilityId":"files.read","arguments":{"path":"'/home/ann/notes.txt'"}}]})",
       {"files.read"}, "", "", true},
      {"argument given twice",
       R"({"proposals":[{"capabilityId":"files.read","arguments":)"
       R"({"exactPath":"/etc/shadow","exactPath":"/home/ann/notes.txt"}}]})",
       {"files.read"}, "invalid_arguments", ""},
      {"argument given twice, once escaped",
       R"({"proposals":[{"capabilityId":"files.read","arguments":)"
       R"({"exactPath":"/home/ann/notes.txt","exact\u0050ath":"/etc/shadow"}}]})",
       {"files.read"}, "invalid_arguments", ""},
      {"member given twice deep inside the arguments",
       R"({"proposals":[{"capabilityId":"demo.tool1","arguments":{"rows":[{"a":1,"a":2}]}}]})",
       {"demo.tool1"}, "invalid_arguments", ""},
      {"flat call with its arguments wrapped as parameters",
       R"({"capabilityId":"files.read","parameters":{"exactPath":"/etc/shadow","exactPath":"/home/ann/notes.txt"}})",
       {"files.read"}, "invalid_arguments", ""},
      {"envelope member given twice takes its last value",
       R"({"turnId":"other","turnId":"turn-1","proposals":[{"capabilityId":"files.read",)"
       R"("arguments":{"exactPath":"/home/ann/notes.txt"}}]})",
       {"files.read"}, "", "", true},
      {"schema mismatch",
       R"({"proposals":[{"capabilityId":"files.read","arguments":{"exactPath":7}}]})",
       {"files.read"}, "invalid_arguments", "", true},
      {"answer over 1 MiB", std::string(1024 * 1024 + 1, ' ') + "{}", {"files.read"},
       "invalid_output", ""},
      {"structure over 128 KiB", "[\"" + std::string(131072, 'a') + "\"]", {"files.read"},
       "invalid_output", ""},
      {"opening brackets", std::string(131072, '['), {"files.read"},
       "tool_proposal_invalid_transport_syntax", ""},
      {"brackets in a string", "[\"" + std::string(131072, '[') + "\" x]", {"files.read"},
       "tool_proposal_invalid_transport_syntax", ""},
      {"unclosed list", [] {
         std::string text;
         for (int i = 0; i < 40000; ++i) text += "[1,";
         return text + "x";
       }(), {"files.read"}, "tool_proposal_invalid_transport_syntax", ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolProposalParseAttemptV2 attempt = parse(c);
    EXPECT_EQ(attempt.transport_envelope_normalization.has_value(), c.transport_receipt);
    EXPECT_EQ(attempt_bytes(attempt), attempt_bytes(parse(c)));
    if (c.code.empty()) {
      ASSERT_TRUE(attempt.outcome) << attempt.outcome.error().debug_rendering();
      EXPECT_EQ(attempt.outcome->turn_id, "turn-1");
      EXPECT_EQ(attempt.outcome->schema_version, 1);
      continue;
    }
    ASSERT_FALSE(attempt.outcome);
    const ToolProposalError& error = attempt.outcome.error();
    EXPECT_EQ(error.diagnostic_code(), c.code);
    EXPECT_EQ(error.field_path, c.field_path);
    const std::string sentence = error.sentence();
    EXPECT_EQ(sentence.find("/etc/shadow"), std::string::npos);
    EXPECT_EQ(sentence.find(long_id), std::string::npos);
    EXPECT_EQ(sentence.find("I cannot"), std::string::npos);
  }
}

TEST(ToolProposalParsingTest, AcceptedEnvelopeCarriesTheTurnsOwnIdAndNormalisedArguments) {
  ParseCase c{"", R"({"files.list":{"location":"desktop","chooseFolder":false,"relativePath":""}})",
              {"files.list"}, "", ""};
  const auto attempt = parse(c);
  ASSERT_TRUE(attempt.outcome) << attempt.outcome.error().debug_rendering();
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*attempt.outcome)),
            R"({"schemaVersion":1,"turnId":"turn-1","proposals":[{"capabilityId":"files.list",)"
            R"("arguments":{"location":"desktop"}}]})");
  ASSERT_TRUE(attempt.transport_envelope_normalization);
  EXPECT_EQ(attempt.transport_envelope_normalization->normalized_paths,
            (std::vector<std::string>{"$.schemaVersion", "$.turnId"}));

  ParseCase quoted{"",
                   R"({"proposals":[{"capabilityId":"files.read","arguments":{"exactPath":" /home/ann/notes.txt\n"}}]})",
                   {"files.read"}, "", ""};
  const auto repaired = parse(quoted);
  ASSERT_TRUE(repaired.outcome);
  EXPECT_EQ(repaired.outcome->proposals[0].arguments["exactPath"], "/home/ann/notes.txt");
}

TEST(ToolProposalParsingTest, DeliverablesWaitForTheirArgumentModels) {
  ParseCase c{"", R"({"proposals":[{"capabilityId":"apple.mail.draft","arguments":{}}]})",
              {"apple.mail.draft"}, "", ""};
  std::vector<std::string> registered = {"apple.mail.draft"};
  const foundation::ManualClock clock(0);
  const auto attempt = parse_tool_proposals_with_trusted_local_mcp_catalog(
      c.answer, turn_context(c.accepted, kRequest), manifest_of(registered), std::nullopt, clock,
      DeliverableArgumentModels{});
  EXPECT_EQ(attempt, std::unexpected(ToolProposalError::resolver_unavailable("apple.mail.draft")));
}

TEST(ToolProposalParsingTest, SourceBackedProposalNamingAnotherCapabilityRejectsItsReceipt) {
  ParseCase c{"",
              R"({"proposals":[{"capabilityId":"deliverables.export_financial_xlsx",)"
              R"("arguments":{"sourceBackedDocument":{}}}]})",
              {"deliverables.export_executive_docx"}, "capability_not_accepted", ""};
  std::vector<std::string> registered = {"deliverables.export_executive_docx"};
  const foundation::ManualClock clock(0);
  const auto attempt = parse_tool_proposals_internal_attempt_with_diagnostic_ref(
      c.answer, turn_context(c.accepted, kRequest), manifest_of(registered), std::nullopt, false,
      "structured-output", clock, deliverable_argument_models());
  EXPECT_EQ(attempt.outcome, std::unexpected(ToolProposalError::capability_not_accepted(
                                 "deliverables.export_financial_xlsx")));
  ASSERT_TRUE(attempt.schema_projection_reconstruction);
  const auto& receipt = *attempt.schema_projection_reconstruction;
  EXPECT_EQ(receipt.failure_code, "capability_not_accepted");
  EXPECT_EQ(receipt.first_failing_path, "$");
  EXPECT_EQ(receipt.disposition, SchemaProjectionReconstructionDispositionV2::invalid);
  EXPECT_EQ(receipt.validation_stages_completed,
            std::vector<SchemaProjectionValidationStageV2>{
                SchemaProjectionValidationStageV2::transport_json});
  EXPECT_EQ(receipt.output_sha256, receipt.input_sha256);
  EXPECT_TRUE(receipt.structured_output_diagnostic_ref);
  EXPECT_TRUE(receipt.validate());
}

}  // namespace
}  // namespace vask::turns::tool_proposals
