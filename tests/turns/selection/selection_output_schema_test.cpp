#include "turns/selection/selection_output_schema.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "remote_connectors/schema/value_validation.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

std::vector<Json> ids(std::vector<Json> values) { return values; }

// The discriminating constant of every option of `branch`'s `plan_member` (evidenceAuthority or
// deliverableKind), in order.
std::vector<std::string> option_names(const Json& branch, const char* plan_member,
                                      const char* constant) {
  std::vector<std::string> names;
  for (const Json& option : branch["properties"][plan_member]["oneOf"]) {
    names.push_back(option["properties"][constant]["const"]);
  }
  return names;
}

TEST(SelectionOutputSchema, FullSchemaEqualsIndependentlyBuiltBytes) {
  // Bytes and digest printed by selection_schema_golden.py, built straight from the option tables.
  const Json schema = native_capability_selection_output_schema(
      ids({"files.read", "document.search", "deliverables.export_executive_docx",
           "deliverables.export_financial_xlsx", "web.public.retrieve", "web.public.research"}),
      ids({"fact-1"}));
  const std::string text = foundation::write_compact_json(schema);
  EXPECT_EQ(text.size(), 23880u);
  EXPECT_EQ(foundation::sha256_hex(text),
            "60f1007f42092462862dd1aeb0f8f6954c7e4310e05a70acc88d45522b2eac70");
}

struct BranchCase {
  const char* name;
  std::vector<Json> capability_ids;
  std::vector<Json> trusted_fact_ids;
  std::size_t branch_count;
  std::vector<std::string> compact_enum;  // empty: no native capability branch
};

TEST(SelectionOutputSchema, BranchesFollowTheOfferedCapabilities) {
  const std::vector<BranchCase> cases = {
      {"nothing offered", {}, {}, 4, {}},
      {"research only", {"web.public.research"}, {}, 4, {}},
      {"retrieve only", {"web.public.retrieve"}, {}, 5, {"web.public.retrieve"}},
      {"office only", {"deliverables.export_financial_xlsx"}, {}, 6, {}},
      {"native, retrieve last",
       {"web.public.retrieve", "files.read", "apple.mail.read"},
       {},
       7,
       {"files.read", "apple.mail.read", "web.public.retrieve"}},
      {"short id is native, non-strings skipped",
       {"doc", 7, nullptr, "doc"},
       {},
       7,
       {"doc", "doc"}},
  };
  for (const BranchCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Json schema =
        native_capability_selection_output_schema(c.capability_ids, c.trusted_fact_ids);
    ASSERT_EQ(schema.size(), 1u);
    const Json& branches = schema["oneOf"];
    EXPECT_EQ(branches.size(), c.branch_count);
    const bool has_native_branch = branches[0]["required"][0] == "nativeCapabilityId";
    EXPECT_EQ(has_native_branch, !c.compact_enum.empty());
    if (has_native_branch) {
      EXPECT_EQ(branches[0]["properties"]["nativeCapabilityId"]["enum"], Json(c.compact_enum));
    }
  }
}

TEST(SelectionOutputSchema, MinimalSchemaHasFinalAnswerAndThreePlans) {
  const Json branches = native_capability_selection_output_schema({}, {})["oneOf"];
  ASSERT_EQ(branches.size(), 4u);
  EXPECT_EQ(branches[0]["required"], Json::array({"finalResponse"}));
  EXPECT_EQ(option_names(branches[1], "evidencePlan", "evidenceAuthority"),
            std::vector<std::string>{"current_request"});
  EXPECT_EQ(branches[1]["properties"]["finalResponse"]["type"], "string");
  EXPECT_EQ(option_names(branches[2], "evidencePlan", "evidenceAuthority"),
            std::vector<std::string>{"public_bounded"});
  EXPECT_EQ(branches[2]["properties"]["finalResponse"], Json::object({{"type", "null"}}));
  EXPECT_EQ(option_names(branches[3], "evidencePlan", "evidenceAuthority"),
            (std::vector<std::string>{"current_request", "public_bounded"}));
  EXPECT_EQ(option_names(branches[3], "deliverablePlan", "deliverableKind"),
            std::vector<std::string>{"scheduled_workflow"});
}

TEST(SelectionOutputSchema, NativeActionOptionLeavesRetrieveOut) {
  const Json branches = native_capability_selection_output_schema(
      ids({"files.read", "apple.mail.read", "web.public.retrieve"}), {})["oneOf"];
  ASSERT_EQ(branches.size(), 7u);
  for (const std::size_t plan : {4u, 5u}) {
    const Json& native = branches[plan]["properties"]["deliverablePlan"]["oneOf"][0];
    EXPECT_EQ(native["properties"]["deliverableKind"]["const"], "native_action");
    EXPECT_EQ(native["properties"]["nativeCapabilityIds"]["items"]["enum"],
              Json::array({"files.read", "apple.mail.read"}));
  }
}

TEST(SelectionOutputSchema, TrustedFactOfAnyValueAddsTrustedTurnState) {
  const Json branches = native_capability_selection_output_schema({}, ids({nullptr}))["oneOf"];
  EXPECT_EQ(option_names(branches[1], "evidencePlan", "evidenceAuthority"),
            (std::vector<std::string>{"current_request", "trusted_turn_state"}));
  EXPECT_EQ(option_names(branches[3], "evidencePlan", "evidenceAuthority"),
            (std::vector<std::string>{"current_request", "public_bounded", "trusted_turn_state"}));
}

TEST(SelectionOutputSchema, DocumentCapabilityIsOfferedOnlyAsPrivateEvidence) {
  const Json branches =
      native_capability_selection_output_schema(ids({"document.", "document.search"}), {})["oneOf"];
  ASSERT_EQ(branches.size(), 4u);
  const Json& private_project = branches[2]["properties"]["evidencePlan"]["oneOf"][1];
  EXPECT_EQ(private_project["properties"]["evidenceAuthority"]["const"], "private_project");
  EXPECT_EQ(private_project["properties"]["privateDocumentCapabilityIds"]["items"]["enum"],
            Json::array({"document.", "document.search"}));
  EXPECT_EQ(private_project["properties"]["privateDocumentCapabilityIds"]["maxItems"], 1);
}

TEST(SelectionOutputSchema, ValidatorAcceptsPlansAndRefusesBadOnes) {
  const Json schema = native_capability_selection_output_schema(ids({"files.read"}), {});
  const auto table_plan = [](const char* columns, const char* count) {
    return foundation::read_json(
               std::string(R"({"evidencePlan":{"evidenceAuthority":"public_bounded",)") +
               R"("requestedCandidateCount":)" + count +
               R"(,"privateDocumentCapabilityIds":[]},"deliverablePlan":{"deliverableKind":)"
               R"("markdown_table","nativeCapabilityIds":[],"requestedFilename":null,"tableColumns":)" +
               columns + R"(},"responseShape":null,"finalResponse":null,"initialProposal":null})")
        .value();
  };
  const auto valid = [&](const Json& value) {
    return remote_connectors::schema::validate_value_against_schema(value, schema).has_value();
  };
  EXPECT_TRUE(valid(table_plan(R"(["Name","Price"])", "5")));
  EXPECT_FALSE(valid(table_plan(R"(["Name|Price"])", "5")));
  EXPECT_FALSE(valid(table_plan(R"(["Name\nPrice"])", "5")));
  EXPECT_FALSE(valid(table_plan(R"(["Name"])", "21")));
  EXPECT_TRUE(valid(*foundation::read_json(R"({"nativeCapabilityId":"files.read"})")));
  EXPECT_FALSE(valid(*foundation::read_json(R"({"nativeCapabilityId":"files.write"})")));
  EXPECT_FALSE(valid(*foundation::read_json(R"({"finalResponse":"Hi","extra":1})")));
}

}  // namespace
}  // namespace vask::turns::selection
