#include "data/store/artifacts/artifact_index.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "data/store/artifacts/artifact_deletion.hpp"
#include "data/store/artifacts/artifact_projection.hpp"
#include "data/store/projects/project_fixture.hpp"
#include "foundation/digest.hpp"

namespace vask::data::store::artifact_store {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using store_test::ProjectStoreTest;

class ArtifactIndexTest : public ProjectStoreTest {
 protected:
  void SetUp() override {
    ProjectStoreTest::SetUp();
    fs::create_directories(root_.folder.path() / "out");
    file_ = fs::canonical(root_.folder.path() / "out") / "report.txt";
    write(file_, kContent);
    exec("INSERT INTO chat_sessions(session_id,title,title_source,created_at_ms,updated_at_ms) "
         "VALUES('chat_a','','untitled',1,1),('chat_b','','untitled',1,1)");
  }

  static void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  // A successful artifacts.create receipt whose postcondition observed the file.
  ArtifactReceipt receipt(const std::string& bytes) const {
    const Json facts = {{"canonicalPath", file_.string()},
                        {"contentSha256", foundation::sha256_hex(bytes)},
                        {"byteCount", bytes.size()}};
    Json observed = facts;
    observed["regularFile"] = true;
    return ArtifactReceipt{"artifacts.create", "receipt_1", true, facts,
                           Json{{"verified", true}, {"observed", observed}}, 1'000};
  }

  std::vector<ArtifactRecord> listed_for(const std::string& session) {
    auto listed = list_artifacts(store(), std::nullopt, session);
    EXPECT_TRUE(listed) << listed.error().text();
    return listed ? *listed : std::vector<ArtifactRecord>{};
  }

  static constexpr const char* kContent = "quarterly numbers";
  fs::path file_;
};

TEST_F(ArtifactIndexTest, AProjectedFileIsRecheckedAtEveryListingAndClearedWhenStale) {
  for (const char* chat : {"chat_a", "chat_b"}) {
    auto projected = project_verified_artifact_bound(store(), receipt(kContent), chat, std::nullopt);
    ASSERT_TRUE(projected) << projected.error().text();
    ASSERT_TRUE(*projected);
    EXPECT_EQ((*projected)->session_id, chat);
  }
  for (const char* chat : {"chat_a", "chat_b"}) {
    auto listed = listed_for(chat);
    ASSERT_EQ(listed.size(), 1u) << chat;
    EXPECT_EQ(listed[0].verification_state, "verified");
    EXPECT_EQ(listed[0].session_id, chat);
    EXPECT_EQ(listed[0].display_name, "report.txt");
    EXPECT_EQ(listed[0].kind, "txt");
  }
  const std::int64_t first_check = listed_for("chat_a")[0].verified_at_ms;

  write(file_, "edited numbers!!!");
  auto changed = listed_for("chat_a");
  EXPECT_EQ(changed[0].verification_state, "changed");
  EXPECT_GT(changed[0].verified_at_ms, first_check);
  write(file_, kContent);
  EXPECT_EQ(listed_for("chat_a")[0].verification_state, "verified");
  fs::remove(file_);
  EXPECT_EQ(listed_for("chat_a")[0].verification_state, "missing");

  auto cleared = clear_stale_artifacts(store(), ClearStaleArtifactsRequest{"op-clear"});
  ASSERT_TRUE(cleared) << cleared.error().text();
  EXPECT_EQ(cleared->value.removed_count, 1u);
  EXPECT_TRUE(listed_for("chat_b").empty());
  auto replayed = clear_stale_artifacts(store(), ClearStaleArtifactsRequest{"op-clear"});
  ASSERT_TRUE(replayed);
  EXPECT_TRUE(replayed->receipt.replayed);
  EXPECT_EQ(replayed->value.removed_count, 1u);
}

TEST_F(ArtifactIndexTest, TheFileCheckFollowsNoLink) {
  auto projected = project_verified_artifact_bound(store(), receipt(kContent), "chat_a", std::nullopt);
  ASSERT_TRUE(projected && *projected);
  const fs::path real = file_.parent_path() / "real.txt";
  fs::rename(file_, real);
  fs::create_symlink(real, file_);
  EXPECT_EQ(verify_indexed_artifact(**projected), "changed");
  EXPECT_EQ(root_.file_bytes(real), kContent);
}

TEST_F(ArtifactIndexTest, ReceiptsThatProveNothingWriteNothing) {
  struct Case {
    const char* label;
    void (*edit)(ArtifactReceipt&);
    const char* code;
    const char* diagnostic;
  };
  const Case cases[] = {
      {"failed", [](ArtifactReceipt& r) { r.succeeded = false; }, "artifact_receipt_unverified",
       "only successful native receipts can enter the artifact index"},
      {"unverified", [](ArtifactReceipt& r) { (*r.postcondition_evidence)["verified"] = false; },
       "artifact_receipt_unverified", "artifact postcondition was not verified"},
      {"over bound",
       [](ArtifactReceipt& r) { (*r.native_result)["byteCount"] = 16'777'217; },
       "artifact_receipt_invalid", "artifact exceeds the product index byte bound"},
      {"negative count", [](ArtifactReceipt& r) { (*r.native_result)["byteCount"] = -1; },
       "artifact_receipt_invalid", "artifact byte count is missing"},
      {"other file observed",
       [](ArtifactReceipt& r) { (*r.postcondition_evidence)["observed"]["canonicalPath"] = "/x"; },
       "artifact_receipt_invalid", "artifact result and postcondition evidence do not match"},
      {"relative path",
       [](ArtifactReceipt& r) {
         (*r.native_result)["canonicalPath"] = "out/a.txt";
         (*r.postcondition_evidence)["observed"]["canonicalPath"] = "out/a.txt";
       },
       "artifact_receipt_invalid", "artifact path is not canonical"},
  };
  for (const Case& c : cases) {
    ArtifactReceipt r = receipt(kContent);
    c.edit(r);
    auto projected = project_verified_artifact_bound(store(), r, "chat_a", std::nullopt);
    ASSERT_FALSE(projected) << c.label;
    EXPECT_EQ(projected.error().code, c.code) << c.label;
    EXPECT_EQ(projected.error().diagnostic, c.diagnostic) << c.label;
  }
  EXPECT_TRUE(listed_for("chat_a").empty());
  ArtifactReceipt other = receipt(kContent);
  other.capability_id = "files.write";
  auto ignored = project_verified_artifact_bound(store(), other, "chat_a", std::nullopt);
  ASSERT_TRUE(ignored);
  EXPECT_FALSE(*ignored);
}

TEST_F(ArtifactIndexTest, AnEntryOfOneProjectIsNotLinkedToAChatOfAnother) {
  ProjectRecord first = create("op-p1");
  ProjectRecord second = create("op-p2");
  exec("UPDATE chat_sessions SET project_id='" + first.project_id +
       "' WHERE session_id='chat_a';UPDATE chat_sessions SET project_id='" + second.project_id +
       "' WHERE session_id='chat_b'");
  ASSERT_TRUE(project_verified_artifact_bound(store(), receipt(kContent), "chat_a", std::nullopt));
  auto conflict = project_verified_artifact_bound(store(), receipt(kContent), "chat_b", std::nullopt);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().code, "artifact_projection_conflict");
  EXPECT_TRUE(listed_for("chat_b").empty());
}

TEST_F(ArtifactIndexTest, StagedDeletionHidesCommitRemovesAndTheFileStays) {
  auto projected = project_verified_artifact_bound(store(), receipt(kContent), "chat_a", std::nullopt);
  ASSERT_TRUE(projected && *projected);
  const std::string id = (*projected)->artifact_id;
  auto staged = stage_artifact_deletion(store(), DeleteArtifactRequest{"op-stage", id});
  ASSERT_TRUE(staged) << staged.error().text();
  EXPECT_EQ(staged->value.purge_after_ms - staged->value.deleted_at_ms, 10'000);
  EXPECT_TRUE(listed_for("chat_a").empty());
  auto staged_list = list_recoverable_artifact_deletions(store());
  ASSERT_TRUE(staged_list);
  ASSERT_EQ(staged_list->size(), 1u);
  EXPECT_TRUE(verified_artifact_for_export(store(), id));

  auto undone = undo_artifact_deletion(store(), DeleteArtifactRequest{"op-undo", id});
  ASSERT_TRUE(undone) << undone.error().text();
  EXPECT_EQ(listed_for("chat_a").size(), 1u);
  auto not_staged = commit_artifact_deletion(store(), DeleteArtifactRequest{"op-commit-0", id});
  ASSERT_FALSE(not_staged);
  EXPECT_EQ(not_staged.error().entity_kind, "recoverable_artifact_deletion");

  ASSERT_TRUE(stage_artifact_deletion(store(), DeleteArtifactRequest{"op-stage-2", id}));
  auto committed = commit_artifact_deletion(store(), DeleteArtifactRequest{"op-commit", id});
  ASSERT_TRUE(committed) << committed.error().text();
  EXPECT_TRUE(committed->value.removed);
  EXPECT_EQ(root_.file_bytes(file_), kContent);
  auto export_check = verified_artifact_for_export(store(), id);
  ASSERT_FALSE(export_check);
  EXPECT_EQ(export_check.error().code, "data_not_found");
}

TEST_F(ArtifactIndexTest, ExpiredStagingsAreCommittedAndOthersKept) {
  auto projected = project_verified_artifact_bound(store(), receipt(kContent), "chat_a", std::nullopt);
  ASSERT_TRUE(projected && *projected);
  const std::string id = (*projected)->artifact_id;
  ASSERT_TRUE(stage_artifact_deletion(store(), DeleteArtifactRequest{"op-stage", id}));
  ASSERT_TRUE(reconcile_expired_artifact_deletions(store()));
  EXPECT_EQ(list_recoverable_artifact_deletions(store())->size(), 1u);
  exec("UPDATE recoverable_artifact_deletions SET deleted_at_ms=0,purge_after_ms=1");
  ASSERT_TRUE(reconcile_expired_artifact_deletions(store()));
  EXPECT_TRUE(list_recoverable_artifact_deletions(store())->empty());
  auto gone = verified_artifact_for_export(store(), id);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().code, "data_not_found");
}

TEST_F(ArtifactIndexTest, ANegativeStoredLengthFailsEveryRead) {
  ASSERT_TRUE(project_verified_artifact_bound(store(), receipt(kContent), "chat_a", std::nullopt));
  exec("PRAGMA ignore_check_constraints=ON;UPDATE artifacts SET byte_length=-1");
  auto listed = list_artifacts(store(), std::nullopt, std::nullopt);
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error().code, "data_storage_failed");
  EXPECT_NE(listed.error().diagnostic.find("artifact.byteLength"), std::string::npos);
}

}  // namespace
}  // namespace vask::data::store::artifact_store
