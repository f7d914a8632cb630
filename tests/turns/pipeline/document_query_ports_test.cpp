// The product's document port resolves a local attachment's section query for the turn's chat,
// and only for it.
#include "turns/pipeline/document_query_ports.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/store/attachments/attachment_store.hpp"
#include "data/store/conversation_fixture.hpp"
#include "execution/documents/document_extractor.hpp"
#include "foundation/digest.hpp"

namespace vask::turns::pipeline {
namespace {

using attachments::contracts::AttachmentKind;
using attachments::contracts::ChatAttachmentRecord;
using attachments::contracts::PersistedAttachment;
using attachments::contracts::TextExtractionState;

class DocumentQueryPortTest : public data::store::testing::ConversationStoreTest {
 public:
  static void attach(const std::string& chat, const std::string& id) {
    const std::string markdown = "# Payment\n\nMonthly.\n\n# Notice\n\nThirty days.\n";
    auto extracted = execution::documents::DocumentExtractor::extract_bytes("terms.md", markdown);
    ASSERT_TRUE(extracted.has_value());
    PersistedAttachment a;
    a.record = ChatAttachmentRecord{id, chat, std::nullopt, "terms.md", "text/markdown",
                                    AttachmentKind::file, markdown.size(),
                                    foundation::sha256_hex(markdown),
                                    TextExtractionState::complete, extracted->metadata.summary, 1};
    a.document_metadata = extracted->metadata;
    a.source_canonical_path = "/home/user/terms.md";
    a.source_identity_digest = foundation::sha256_hex(id);
    a.private_path = "/nonexistent/" + id + ".blob";
    a.extracted_text = extracted->markdown;
    a.extracted_text_digest = foundation::sha256_hex(extracted->markdown);
    ASSERT_TRUE(data::store::insert_chat_attachments(store(), op("pick"), {a}).has_value());
  }
};

TEST_F(DocumentQueryPortTest, ResolvesALocalSectionQueryOnlyForTheTurnsChat) {
  const std::string chat = new_chat().id;
  const std::string other = new_chat().id;
  attach(chat, "attachment_terms");
  StoreDocumentQueriesPort port(store());
  const tool_proposals::OwnerCallContext context{"turn-1", "action-1", "key-1"};
  const execution::documents::DocumentQueryRequest request{"attachment_terms", "notice"};

  auto resolved = port.resolve_document_query(chat, context, request);
  ASSERT_TRUE(resolved.has_value()) << resolved.error().message;
  EXPECT_EQ(resolved->arguments.capability_id, "document.local.query_section");

  auto elsewhere = port.resolve_document_query(other, context, request);
  ASSERT_FALSE(elsewhere.has_value());
  EXPECT_EQ(elsewhere.error().code, "data_not_found");
}

}  // namespace
}  // namespace vask::turns::pipeline
