#include "turns/pipeline/store_artifact_index.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "data/store/artifacts/artifact_index.hpp"
#include "data/store/store_fixture.hpp"
#include "foundation/digest.hpp"

namespace vask::turns::pipeline {
namespace {

namespace fs = std::filesystem;
using foundation::Json;

TEST(StoreArtifactIndexTest, IndexesAnArtifactReceiptForTheTurnsChat) {
  data::store::store_test::StoreRoot root;
  auto store = root.open();
  ASSERT_TRUE(store) << store.error().text();
  data::store::store_test::execute_or_fail(
      *store,
      "INSERT INTO chat_sessions(session_id,title,title_source,created_at_ms,updated_at_ms) "
      "VALUES('chat_turn','','untitled',1,1)");
  const fs::path file = fs::canonical(root.folder.path()) / "summary.md";
  const std::string bytes = "# Summary";
  std::ofstream(file) << bytes;
  const Json facts = {{"canonicalPath", file.string()},
                      {"contentSha256", foundation::sha256_hex(bytes)},
                      {"byteCount", bytes.size()}};
  Json observed = facts;
  observed["regularFile"] = true;
  execution::receipts::NativeReceipt receipt;
  receipt.receipt_id = "receipt_1";
  receipt.capability_id = "artifacts.create";
  receipt.status = execution::receipts::NativeReceiptStatus::success;
  receipt.native_result = facts;
  receipt.postcondition_evidence = Json{{"verified", true}, {"observed", observed}};
  receipt.finished_at_unix_ms = 5;

  StoreArtifactIndex index(*store);
  auto indexed = index.project_verified_artifact_bound(receipt, "chat_turn");
  ASSERT_TRUE(indexed) << indexed.error().text();
  auto listed = data::store::artifact_store::list_artifacts(*store, std::nullopt, "chat_turn");
  ASSERT_TRUE(listed) << listed.error().text();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().display_name, "summary.md");
  EXPECT_EQ(listed->front().verification_state, "verified");

  receipt.status = execution::receipts::NativeReceiptStatus::failed;
  auto refused = index.project_verified_artifact_bound(receipt, "chat_turn");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "artifact_receipt_unverified");
}

}  // namespace
}  // namespace vask::turns::pipeline
