#include "data/project_records.hpp"

#include <string>

#include <gtest/gtest.h>

#include "data/mutation_result.hpp"
#include "data/record_values.hpp"
#include "foundation/json.hpp"
#include "foundation/record.hpp"

namespace vask::data {
namespace {

using foundation::Json;
using foundation::read_json_value;

constexpr const char* kProject =
    R"({"projectId":"project_1","name":"Atlas","description":"","dataPolicy":"local_only",)"
    R"("instructions":"Be brief","archivedAtMs":null,"createdAtMs":1,"updatedAtMs":2,)"
    R"("conversationCount":3,"workflowCount":0,"documentCount":4,"artifactCount":5})";

ProjectRecord project() {
  return {"project_1", "Atlas", "", ProjectDataPolicy::local_only, "Be brief", std::nullopt,
          1, 2, 3, 0, 4, 5};
}

// The written artifact: ten keys, never the path.
constexpr const char* kArtifact =
    R"({"artifactId":"artifact_1","projectId":null,"sessionId":null,"kind":"docx",)"
    R"("displayName":"Report.docx","byteLength":2048,"sha256":"ab12","verificationState":)"
    R"("verified","createdAtMs":7,"verifiedAtMs":8})";

ArtifactRecord artifact_at(std::string path) {
  return {"artifact_1", std::nullopt, std::nullopt, "docx", "Report.docx", std::move(path),
          2048, "ab12", "verified", 7, 8};
}

template <class T>
std::string reading_error(const char* input) {
  const auto read = read_json_value<T>(Json::parse(input));
  return read ? std::string() : read.error().message;
}

TEST(ProjectRecordsTest, ProjectWritesNullForAnUnarchivedProjectAndIgnoresUnknownKeys) {
  EXPECT_EQ(to_json_text(project()), kProject);

  Json stored = Json::parse(kProject);
  stored["legacyColor"] = "blue";
  stored.erase("archivedAtMs");
  const auto read = read_json_value<ProjectRecord>(stored);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, project());
}

TEST(ProjectRecordsTest, ArtifactPathIsReadButNeverWritten) {
  struct Case {
    const char* input;
    const char* path;
  };
  const Case cases[] = {
      {R"({"artifactId":"artifact_1","kind":"docx","displayName":"Report.docx",)"
       R"("canonicalPath":"/data/artifacts/r.docx","byteLength":2048,"sha256":"ab12",)"
       R"("verificationState":"verified","createdAtMs":7,"verifiedAtMs":8})",
       "/data/artifacts/r.docx"},
      {kArtifact, ""},
      {R"(["artifact_1",null,null,"docx","Report.docx","/a/r.docx",2048,"ab12","verified",7,8])",
       "/a/r.docx"},
  };
  for (const Case& c : cases) {
    const auto read = read_json_value<ArtifactRecord>(Json::parse(c.input));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(*read, artifact_at(c.path));
    EXPECT_EQ(to_json_text(*read), kArtifact);
  }

  EXPECT_EQ(reading_error<ArtifactRecord>(
                R"(["artifact_1",null,null,"docx","Report.docx",2048,"ab12","verified",7,8])"),
            "invalid type: integer `2048`, expected a string");
}

TEST(ProjectRecordsTest, ArtifactPathStaysOutOfEveryEnclosingValue) {
  const RecoverableArtifactDeletionRecord deletion{artifact_at("/secret/r.docx"), 100, 10100};
  EXPECT_EQ(to_json_text(deletion), std::string(R"({"artifact":)") + kArtifact +
                                        R"(,"deletedAtMs":100,"purgeAfterMs":10100})");

  const MutationResult<ArtifactRecord> undone{artifact_at("/secret/r.docx"), {}};
  EXPECT_EQ(to_json_text(undone).find("/secret"), std::string::npos);
  EXPECT_EQ(undone.value_digest(), value_digest(artifact_at("")));
}

TEST(ProjectRecordsTest, ProjectRequestsApplyTheirDefaultsAndRefuseUnknownKeys) {
  const auto create =
      read_json_value<CreateProjectRequest>(Json::parse(R"({"operationId":"o","name":"Atlas"})"));
  ASSERT_TRUE(create);
  EXPECT_EQ(*create, (CreateProjectRequest{"o", "Atlas", "", ProjectDataPolicy::local_only}));

  struct Case {
    std::string message;
    const char* expected;
  };
  const Case cases[] = {
      {reading_error<CreateProjectRequest>(
           R"({"operationId":"o","name":"A","projectId":"project_1"})"),
       "unknown field `projectId`, expected one of `operationId`, `name`, `description`, "
       "`dataPolicy`"},
      {reading_error<UpdateProjectRequest>(
           R"({"operationId":"o","projectId":"project_1","name":"A","description":""})"),
       "missing field `dataPolicy`"},
      {reading_error<CreateProjectRequest>(
           R"({"operationId":"o","name":"A","dataPolicy":"cloud"})"),
       "unknown variant `cloud`, expected `local_only` or `cloud_permitted`"},
      {reading_error<UpdateProjectScratchpadRequest>(
           R"({"operationId":"o","projectId":"p","content":"x","mode":"append"})"),
       "unknown field `mode`, expected one of `operationId`, `projectId`, `section`, `content`"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.message, c.expected);

  const auto update = read_json_value<UpdateProjectRequest>(
      Json::parse(R"(["o","project_1","Atlas","Maps",{"cloud_permitted":null}])"));
  ASSERT_TRUE(update) << update.error().message;
  EXPECT_EQ(update->data_policy, ProjectDataPolicy::cloud_permitted);

  const auto whole = read_json_value<UpdateProjectScratchpadRequest>(
      Json::parse(R"({"operationId":"o","projectId":"p","section":null,"content":"# All"})"));
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->section, std::nullopt);
}

TEST(ProjectRecordsTest, DocumentWritesItsFormatAndExtractionSummary) {
  const ProjectDocumentRecord document{
      "project_document_1", "project_1", "Budget.xlsx",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
      DocumentFormat::xlsx, 512, "ff00", "indexed", std::nullopt, 2, {"Q1", "Q2"}, 2, 6, 40, 1, 1};
  const std::string text = to_json_text(document);
  EXPECT_EQ(text,
            R"({"documentId":"project_document_1","projectId":"project_1","displayName":)"
            R"("Budget.xlsx","mediaType":"application/vnd.openxmlformats-officedocument.)"
            R"(spreadsheetml.sheet","format":"xlsx","byteLength":512,"sha256":"ff00",)"
            R"("extractionStatus":"indexed","pageCount":null,"sheetCount":2,"sheetNames":)"
            R"(["Q1","Q2"],"tableCount":2,"columnCount":6,"rowCount":40,"createdAtMs":1,)"
            R"("updatedAtMs":1})");
  EXPECT_EQ(read_json_value<ProjectDocumentRecord>(Json::parse(text)), document);

  Json pptx = Json::parse(text);
  pptx["format"] = "pptx";
  EXPECT_EQ(read_json_value<ProjectDocumentRecord>(pptx).error().message,
            "unknown variant `pptx`, expected one of `pdf`, `xlsx`, `xls`, `docx`, `csv`, "
            "`markdown`, `text`");
}

TEST(ProjectRecordsTest, DeletionResultsWriteTheirKeysInOrder) {
  struct Case {
    std::string text;
    const char* expected;
  };
  const Case cases[] = {
      {to_json_text(RecoverableProjectDeletionRecord{project(), 50, 10050}),
       R"({"project":{"projectId":"project_1","name":"Atlas","description":"",)"
       R"("dataPolicy":"local_only","instructions":"Be brief","archivedAtMs":null,)"
       R"("createdAtMs":1,"updatedAtMs":2,"conversationCount":3,"workflowCount":0,)"
       R"("documentCount":4,"artifactCount":5},"deletedAtMs":50,"purgeAfterMs":10050})"},
      {to_json_text(ArtifactDeletionRecord{1, "artifact_1", true, 60}),
       R"({"schemaVersion":1,"artifactId":"artifact_1","removed":true,"removedAtMs":60})"},
      {to_json_text(ClearedStaleArtifactsRecord{1, 3, 70}),
       R"({"schemaVersion":1,"removedCount":3,"removedAtMs":70})"},
      {to_json_text(ProjectScratchpadRecord{"project_1", "", 0, 5, 5}),
       R"({"projectId":"project_1","markdown":"","revision":0,"createdAtMs":5,"updatedAtMs":5})"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
}  // namespace vask::data
