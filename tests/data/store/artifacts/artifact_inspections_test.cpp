#include "data/store/artifacts/artifact_inspections.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "data/store/artifacts/artifact_index.hpp"
#include "data/store/projects/project_fixture.hpp"

namespace vask::data::store::artifact_inspection_store {
namespace {

using store_test::ProjectStoreTest;

ArtifactInspectionProjection request() {
  ArtifactInspectionProjection r;
  r.operation_id = "op-add-1";
  r.effect_digest = std::string(64, '1');
  r.artifact_key = std::string(64, '2');
  r.kind = "pdf";
  r.display_name = "contract.pdf";
  r.canonical_path = "/private/contract.pdf";
  r.artifact_digest = std::string(64, '3');
  r.selection_digest = std::string(64, '4');
  r.preview_key = std::string(64, '5');
  r.preview_digest = std::string(64, '6');
  r.renderer_id = "renderer";
  r.renderer_digest = std::string(64, '7');
  r.page_count = 3;
  r.artifact_byte_length = 100;
  r.preview_byte_length = 10;
  r.preview_width = 64;
  r.preview_height = 4096;
  return r;
}

TEST_F(ProjectStoreTest, TwoConcurrentProjectionsOfOneOperationGiveOneRecord) {
  std::optional<ProjectionOutcome> first;
  std::optional<ProjectionOutcome> second;
  {
    std::jthread a([&] { first = project_artifact_inspection(store(), request()); });
    std::jthread b([&] { second = project_artifact_inspection(store(), request()); });
  }
  ASSERT_TRUE(*first) << first->error().text();
  ASSERT_TRUE(*second) << second->error().text();
  EXPECT_EQ(**first, **second);
  auto listed = artifact_store::list_artifacts(store(), std::nullopt, std::nullopt);
  ASSERT_TRUE(listed) << listed.error().text();
  EXPECT_EQ(listed->size(), 1u);
  EXPECT_EQ((**first).artifact.artifact_id, "artifact_" + std::string(32, '2'));
}

TEST_F(ProjectStoreTest, AnotherRequestUnderTheOperationConflictsAndRollbackIsExact) {
  ASSERT_TRUE(project_artifact_inspection(store(), request()));
  ArtifactInspectionProjection other = request();
  other.display_name = "other.pdf";
  auto conflict = project_artifact_inspection(store(), other);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, "artifact_inspection_projection_conflict");

  auto verified = verify_artifact_inspection_projection(store(), std::string(64, '2'),
                                                        std::string(64, '9'));
  ASSERT_FALSE(verified);
  EXPECT_EQ(verified.error().diagnostic,
            "document projection is bound to different effect evidence");

  auto wrong_effect = rollback_artifact_inspection_projection(
      store(), "op-add-1", std::string(64, '9'), std::string(64, '2'));
  ASSERT_TRUE(wrong_effect);
  EXPECT_FALSE(*wrong_effect);
  for (bool expected : {true, false}) {
    auto rolled = rollback_artifact_inspection_projection(store(), "op-add-1",
                                                          std::string(64, '1'),
                                                          std::string(64, '2'));
    ASSERT_TRUE(rolled) << rolled.error().text();
    EXPECT_EQ(*rolled, expected);
  }
  auto gone = artifact_inspection_for_artifact(store(), "artifact_" + std::string(32, '2'));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().entity_kind, "artifact_inspection");
}

TEST_F(ProjectStoreTest, InspectionFieldsAndBindingsAreChecked) {
  struct Case {
    const char* label;
    void (*edit)(ArtifactInspectionProjection&);
    const char* diagnostic;
  };
  const Case cases[] = {
      {"narrow preview", [](ArtifactInspectionProjection& r) { r.preview_width = 63; },
       "document projection fields are invalid"},
      {"tab in name", [](ArtifactInspectionProjection& r) { r.display_name = "a\tb.pdf"; },
       "document projection fields are invalid"},
      {"relative path", [](ArtifactInspectionProjection& r) { r.canonical_path = "a.pdf"; },
       "document projection fields are invalid"},
      {"upper-case digest",
       [](ArtifactInspectionProjection& r) { r.preview_digest = std::string(64, 'A'); },
       "preview digest"},
  };
  for (const Case& c : cases) {
    ArtifactInspectionProjection r = request();
    c.edit(r);
    auto projected = project_artifact_inspection(store(), r);
    ASSERT_FALSE(projected) << c.label;
    EXPECT_EQ(projected.error().code, "artifact_inspection_projection_invalid") << c.label;
    EXPECT_EQ(projected.error().diagnostic, c.diagnostic) << c.label;
  }
  ProjectRecord project = create("op-project");
  exec("INSERT INTO chat_sessions(session_id,project_id,title,title_source,created_at_ms,"
       "updated_at_ms) VALUES('chat_p','" + project.project_id + "','','untitled',1,1)");
  ArtifactInspectionProjection unbound = request();
  unbound.session_id = "chat_p";
  auto mismatch = project_artifact_inspection(store(), unbound);
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error().diagnostic, "chat and project document bindings do not match");
  unbound.project_id = project.project_id;
  auto bound = project_artifact_inspection(store(), unbound);
  ASSERT_TRUE(bound) << bound.error().text();
  EXPECT_EQ(bound->artifact.project_id, project.project_id);
}

}  // namespace
}  // namespace vask::data::store::artifact_inspection_store
