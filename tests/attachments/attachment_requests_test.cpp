#include "attachments/attachment_requests.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attachments/attachment_product_error.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::attachments::contracts {
namespace {

// Whether `text` reads as an ImportChatAttachmentsRequest (the reader the command uses).
bool reads_as_import(std::string_view text) {
  auto json = foundation::read_json(text);
  if (!json) return false;
  return foundation::read_json_value<ImportChatAttachmentsRequest>(*json).has_value();
}

TEST(AttachmentRequestsTest, EveryKeyIsRequiredOnceAndNoOtherIsAccepted) {
  struct Case {
    std::string text;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {R"({"operationId":"op","sessionId":"chat_1","paths":["/a"]})", true},
      {R"(["op","chat_1",["/a","/b"]])", true},
      {R"({"operationId":"op","sessionId":"chat_1"})", false},
      {R"({"operationId":"op","sessionId":"chat_1","paths":[],"extra":1})", false},
      {R"({"operationId":"op","sessionId":"chat_1","sessionId":"chat_2","paths":[]})", false},
      {R"({"operationId":"op","sessionId":"chat_1","paths":"/a"})", false},
      {R"(["op","chat_1"])", false},
  };
  for (const Case& c : cases) EXPECT_EQ(reads_as_import(c.text), c.accepted) << c.text;
}

TEST(AttachmentRequestsTest, RemoveRequestReadsBothFormsInDeclaredOrder) {
  for (const char* text : {R"({"attachmentId":"attachment_1","sessionId":"chat_1"})",
                           R"(["attachment_1","chat_1"])"}) {
    auto json = foundation::read_json(text);
    ASSERT_TRUE(json.has_value());
    auto request = foundation::read_json_value<RemoveChatAttachmentRequest>(*json);
    ASSERT_TRUE(request.has_value()) << text;
    EXPECT_EQ(request->attachment_id, "attachment_1");
    EXPECT_EQ(request->session_id, "chat_1");
  }
}

TEST(AttachmentProductErrorTest, RejectionObjectKeepsCodeRetryableDiagnosticOrder) {
  const auto error = AttachmentProductError::make("attachment_not_file", false,
                                                  "the native picker selection is not a regular file");
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(error)),
            R"({"code":"attachment_not_file","retryable":false,)"
            R"("diagnostic":"the native picker selection is not a regular file"})");
}

}  // namespace
}  // namespace vask::attachments::contracts
