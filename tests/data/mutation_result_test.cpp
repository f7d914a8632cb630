#include "data/mutation_result.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/chat_records.hpp"
#include "data/project_records.hpp"
#include "data/record_values.hpp"

namespace vask::data {
namespace {

// Digests below were computed with sha256sum, not by the code under test.
TEST(MutationResultTest, ReceiptIdIsThePrefixAndTheOperationIdDigest) {
  struct Case {
    const char* operation_id;
    const char* receipt_id;
  };
  const Case cases[] = {
      {"op-1", "data-receipt-71a0ef7195df486543f63f0cb1dff83ee245c10fb566219b128a7fa99a8bbbac"},
      {"chat_session.create:01HZX",
       "data-receipt-7b3f81011e20351549b83ae66b2f575d4b1437decdf2e26bfdf760770683a4d1"},
  };
  for (const Case& c : cases) {
    const std::string id = mutation_receipt_id(c.operation_id);
    EXPECT_EQ(id, c.receipt_id);
    EXPECT_EQ(id.size(), 77u);
  }
}

MutationReceipt receipt_for(const std::string& result_digest, bool replayed) {
  return {mutation_receipt_id("op-1"), "op-1", "chat_session.delete.commit", "chat_session",
          "chat_1", result_digest, 1700000000000, replayed};
}

TEST(MutationResultTest, IdentifierValueIsWrittenAsAStringBeforeTheReceipt) {
  MutationResult<std::string> result{"chat_1", {}};
  result.receipt = receipt_for(result.value_digest(), false);

  EXPECT_EQ(result.value_digest(),
            "c1c38aa220273d5b8e4134d0fe3b52ec6baf67fdf2d8a47c0c218558083ae689");
  EXPECT_EQ(to_json_text(result),
            R"({"value":"chat_1","receipt":{"receiptId":"data-receipt-71a0ef7195df486543f63f0cb1)"
            R"(dff83ee245c10fb566219b128a7fa99a8bbbac","operationId":"op-1",)"
            R"("operation":"chat_session.delete.commit","entityKind":"chat_session",)"
            R"("entityId":"chat_1","resultDigest":"c1c38aa220273d5b8e4134d0fe3b52ec6baf67fdf2d8)"
            R"(a47c0c218558083ae689","committedAtMs":1700000000000,"replayed":false}})");

}

TEST(MutationResultTest, RecordValueIsNestedInItsOwnKeyOrder) {
  const ChatSessionRecord session{"chat_1", std::nullopt, "", "untitled", false,
                                  ChatSessionRoutingMode::automatic, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt, 5, 5};
  const MutationResult<ChatSessionRecord> result{session, receipt_for("d", false)};
  const std::string text = to_json_text(result);
  EXPECT_EQ(text.find(R"({"value":{"id":"chat_1","projectId":null,"title":"",)"), 0u);
  EXPECT_LT(text.find(R"("updatedAtMs":5})"), text.find(R"("receipt":)"));

  const MutationResult<std::vector<ProjectDocumentRecord>> documents{{}, receipt_for("d", true)};
  EXPECT_EQ(to_json_text(documents).find(R"({"value":[],"receipt":{)"), 0u);
  EXPECT_EQ(documents.value_digest(),
            "4f53cda18c2baa0c0354bb5f9a3ecbe5ed12ab4d8e11ba873c2f11161202b945");
}

TEST(MutationResultTest, ValueDigestCoversTheCanonicalTextOfTheValue) {
  const ProjectScratchpadRecord scratchpad{"project_a", "# Notes", 2, 1, 3};
  EXPECT_EQ(value_digest(scratchpad),
            "8131874eb5551295c5787ab9686288305a8d39f73b0f3c8e159aab66783ca77b");
  const MutationResult<ProjectScratchpadRecord> result{scratchpad, {}};
  EXPECT_EQ(result.value_digest(), value_digest(scratchpad));
}

}  // namespace
}  // namespace vask::data
