#include "data/workflow_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "data/record_values.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::data {
namespace {

using foundation::Json;
using foundation::read_json_value;

template <class T>
std::string reading_error(const Json& input) {
  const auto read = read_json_value<T>(input);
  return read ? std::string() : read.error().message;
}

TEST(WorkflowRecordsTest, WorkflowThatNeverRanWritesNullsAndReadsBack) {
  const WorkflowRecord workflow{"workflow_1", std::nullopt, "Digest", "", 1, "draft",
                                std::string(64, 'a'), std::nullopt, 3, 4};
  const std::string text = to_json_text(workflow);
  EXPECT_EQ(text, R"({"workflowId":"workflow_1","projectId":null,"name":"Digest",)"
                  R"("description":"","version":1,"state":"draft","graphDigest":")" +
                      std::string(64, 'a') +
                      R"(","lastRunAtMs":null,"createdAtMs":3,"updatedAtMs":4})");
  EXPECT_EQ(read_json_value<WorkflowRecord>(Json::parse(text)), workflow);
}

// A mod as the catalog store builds it from its rows: disabled, verified, no tag metadata.
InstalledModRecord disabled_mod() {
  InstalledModRecord mod;
  mod.readiness_state = "disabled";
  mod.mod_id = "mod.notes";
  mod.name = "Notes";
  mod.version = "1.2.0";
  mod.category = "general";
  mod.integrity_state = "verified";
  mod.package_digest = std::string(64, 'c');
  mod.capability_ids = {"notes.read"};
  mod.installed_at_ms = 5;
  mod.updated_at_ms = 6;
  mod.trust_state = "unsigned";
  mod.file_count = 2;
  mod.byte_count = 900;
  return mod;
}

TEST(WorkflowRecordsTest, InstalledModWritesItsTwentyFourKeysInOrder) {
  EXPECT_EQ(to_json_text(disabled_mod()),
            R"({"activationMode":null,"shortAlias":null,"publisher":null,"invocationTags":[],)"
            R"("readinessState":"disabled","requiredCapabilityIds":[],"modId":"mod.notes",)"
            R"("name":"Notes","description":"","version":"1.2.0","author":"",)"
            R"("category":"general","enabled":false,"integrityState":"verified",)"
            R"("packageDigest":")" +
                std::string(64, 'c') +
                R"(","capabilityIds":["notes.read"],"activeCapabilityIds":[],)"
                R"("unsupportedLegacyFeatures":[],"endpointHosts":[],"installedAtMs":5,)"
                R"("updatedAtMs":6,"trustState":"unsigned","fileCount":2,"byteCount":900})");
}

TEST(WorkflowRecordsTest, InstalledModReaderDefaultsOnlyTheSixLeadingFields) {
  Json stored = foundation::write_json_value(disabled_mod());
  for (const char* key : {"activationMode", "shortAlias", "publisher", "invocationTags",
                          "readinessState", "requiredCapabilityIds"}) {
    stored.erase(key);
  }
  const auto read = read_json_value<InstalledModRecord>(stored);
  ASSERT_TRUE(read) << read.error().message;
  InstalledModRecord expected = disabled_mod();
  expected.readiness_state.clear();
  EXPECT_EQ(*read, expected);

  for (const char* key : {"trustState", "activeCapabilityIds", "category", "byteCount"}) {
    Json lacking = stored;
    lacking.erase(key);
    EXPECT_EQ(reading_error<InstalledModRecord>(lacking),
              std::string("missing field `") + key + "`");
  }
}

TEST(WorkflowRecordsTest, ConnectionWithoutAccountStillListsItsCapabilities) {
  const ConnectionRecord connection{"connection_1", ConnectionKind::mcp, "manifest.files",
                                    "Files", std::nullopt, ConnectionState::degraded,
                                    std::nullopt, {}, std::nullopt, "mcp_timeout", 9};
  EXPECT_EQ(to_json_text(connection),
            R"({"connectionId":"connection_1","kind":"mcp","manifestId":"manifest.files",)"
            R"("displayName":"Files","accountLabel":null,"connectionState":"degraded",)"
            R"("accountBindingDigest":null,"grantedCapabilityIds":[],"lastVerifiedAtMs":null,)"
            R"("lastErrorCode":"mcp_timeout","updatedAtMs":9})");
}

TEST(WorkflowRecordsTest, AuditExportRequestReadsIntegersAndTheOneFormat) {
  struct Case {
    const char* input;
    const char* message;  // "" when the request reads
  };
  const Case cases[] = {
      {R"({"format":"jsonl","startDateMs":-5,"endDateMs":9})", ""},
      {R"({"format":{"jsonl":null},"startDateMs":0,"endDateMs":0,"outputPath":"/tmp/a.jsonl"})",
       ""},
      {R"(["jsonl",0,1,null])", ""},
      {R"(["jsonl",0,1])",
       "invalid length 3, expected struct ExportAuditLogsRequest with 4 elements"},
      {R"({"format":"csv","startDateMs":0,"endDateMs":1})",
       "unknown variant `csv`, expected `jsonl`"},
      {R"({"format":"jsonl","startDateMs":1.5,"endDateMs":2})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"format":"jsonl","startDateMs":0,"endDateMs":1,"overwrite":true})",
       "unknown field `overwrite`, expected one of `format`, `startDateMs`, `endDateMs`, "
       "`outputPath`"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reading_error<ExportAuditLogsRequest>(Json::parse(c.input)), c.message) << c.input;
  }
  const auto read = read_json_value<ExportAuditLogsRequest>(Json::parse(cases[0].input));
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, (ExportAuditLogsRequest{AuditExportFormat::jsonl, -5, 9, std::nullopt}));
}

}  // namespace
}  // namespace vask::data
