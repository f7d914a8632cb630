#include "data/record_values.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "data/chat_records.hpp"
#include "data/enumerations.hpp"
#include "data/native_data_error.hpp"
#include "data/profile_records.hpp"
#include "data/project_records.hpp"
#include "data/workflow_records.hpp"
#include "foundation/json.hpp"

namespace vask::data {
namespace {

using foundation::Json;

TEST(RecordValuesTest, EnumerationFieldsUseTheirStoredTexts) {
  struct Case {
    std::string written;
    const char* expected;
  };
  const Case cases[] = {
      {to_json_text(Appearance::cool), R"("cool")"},
      {to_json_text(Appearance::creme), R"("creme")"},
      {to_json_text(MessageRole::system), R"("system")"},
      {to_json_text(ChatSessionRoutingMode::on_device), R"("on_device")"},
      {to_json_text(ConnectionKind::connector), R"("connector")"},
      {to_json_text(ConnectionState::unavailable), R"("unavailable")"},
      {to_json_text(ProjectDataPolicy::cloud_permitted), R"("cloud_permitted")"},
      {to_json_text(DocumentFormat::markdown), R"("markdown")"},
      {to_json_text(AuditExportFormat::jsonl), R"("jsonl")"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.written, c.expected);
}

TEST(RecordValuesTest, DataErrorValueLeavesOutAbsentParts) {
  struct Case {
    NativeDataError error;
    const char* expected;
  };
  const Case cases[] = {
      {NativeDataError::make("data_store_busy", "busy"),
       R"({"code":"data_store_busy","diagnostic":"busy"})"},
      {NativeDataError{"data_invalid_field", std::nullopt, "title", "too long"},
       R"({"code":"data_invalid_field","field":"title","diagnostic":"too long"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_json_text(c.error), c.expected);
}

TEST(RecordValuesTest, AbsentNestedRecordIsNull) {
  const std::optional<ChatMessageRecord> no_answer;
  EXPECT_EQ(foundation::write_json_value(no_answer), Json(nullptr));
}

TEST(RecordValuesTest, DigestDependsOnContentNotOnBuildOrder) {
  const ProjectRecord project{"project_1", "Atlas", "", ProjectDataPolicy::local_only, "",
                              std::nullopt, 1, 2, 0, 0, 0, 0};
  EXPECT_EQ(value_digest(project), value_digest(project));

  ProjectRecord renamed = project;
  renamed.name = "Atlas 2";
  EXPECT_NE(value_digest(renamed), value_digest(project));

  Json reordered = Json::object();
  const Json value = foundation::write_json_value(project);
  for (auto member = value.rbegin(); member != value.rend(); ++member) {
    reordered[member.key()] = member.value();
  }
  EXPECT_EQ(value_digest(reordered), value_digest(project));
}

}  // namespace
}  // namespace vask::data
