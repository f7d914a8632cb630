#include "attachments/attachment_records.hpp"

#include <gtest/gtest.h>

#include <string>

#include "attachments/attachment_summary.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::attachments::contracts {
namespace {

ChatAttachmentRecord staged_record() {
  return ChatAttachmentRecord{"attachment_1", "chat_1", std::nullopt, "a.csv", "text/csv",
                              AttachmentKind::file, 12, "d", TextExtractionState::not_text,
                              std::nullopt, -5};
}

// What the web interface receives: fixed key order, `turnId` null while staged, no `document`
// key without metadata.
TEST(ChatAttachmentRecordTest, StagedRecordWritesNullTurnAndNoDocument) {
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(staged_record())),
            R"({"attachmentId":"attachment_1","sessionId":"chat_1","turnId":null,)"
            R"("displayName":"a.csv","mediaType":"text/csv","kind":"file","byteLength":12,)"
            R"("contentDigest":"d","textExtraction":"not_text","createdAtMs":-5})");
}

TEST(ChatAttachmentRecordTest, RecordWithDocumentReadsBackUnchanged) {
  ChatAttachmentRecord record = staged_record();
  record.turn_id = "turn_1";
  record.kind = AttachmentKind::text;
  record.text_extraction = TextExtractionState::truncated;
  record.document = execution::documents::DocumentAttachmentSummary{};
  const std::string text = foundation::write_compact_json(foundation::write_json_value(record));
  EXPECT_NE(text.find(R"("document":{"format":"pdf")"), std::string::npos) << text;

  auto json = foundation::read_json(text);
  ASSERT_TRUE(json.has_value());
  auto read = foundation::read_json_value<ChatAttachmentRecord>(*json);
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*read)), text);
}

// The message's summary always carries "document", null for a file that is no document.
TEST(AttachmentSummaryTest, SummariesKeepOrderAndWriteDocumentNullWhenAbsent) {
  PersistedAttachment plain;
  plain.record = staged_record();
  plain.private_path = "/private/attachment_1.blob";
  PersistedAttachment document = plain;
  document.record.attachment_id = "attachment_2";
  document.record.document = execution::documents::DocumentAttachmentSummary{};
  document.record.document->section_count = 3;
  EXPECT_EQ(foundation::write_compact_json(attachment_summaries({plain, document})),
            R"([{"attachmentId":"attachment_1","displayName":"a.csv","mediaType":"text/csv",)"
            R"("kind":"file","byteLength":12,"contentDigest":"d","document":null},)"
            R"({"attachmentId":"attachment_2","displayName":"a.csv","mediaType":"text/csv",)"
            R"("kind":"file","byteLength":12,"contentDigest":"d","document":{"format":"pdf",)"
            R"("pageCount":null,"sheetCount":null,"sheetNames":[],"tableCount":0,"columnCount":0,)"
            R"("rowCount":0,"sectionCount":3,"tokenEstimate":0,"indexed":false}}])");
}

}  // namespace
}  // namespace vask::attachments::contracts
