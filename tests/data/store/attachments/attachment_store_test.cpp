#include "data/store/attachments/attachment_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/store/conversation/conversation_attachments.hpp"
#include "data/store/conversation_fixture.hpp"
#include "foundation/json_writer.hpp"

namespace vask::data::store {
namespace {

using attachments::contracts::AttachmentKind;
using attachments::contracts::ChatAttachmentRecord;
using attachments::contracts::PersistedAttachment;
using attachments::contracts::TextExtractionState;
using testing::ConversationStoreTest;
namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = 1024 * 1024;

std::vector<std::string> ids_of(const auto& records) {
  std::vector<std::string> ids;
  for (const auto& r : records) {
    if constexpr (requires { r.record; }) {
      ids.push_back(r.record.attachment_id);
    } else {
      ids.push_back(r.attachment_id);
    }
  }
  return ids;
}

std::string digest(char c) { return std::string(64, c); }

class AttachmentStoreTest : public ConversationStoreTest {
 public:
  static fs::path root() {
    auto folder = attachment_storage_root(store());
    EXPECT_TRUE(folder.has_value());
    return folder.value_or(fs::path());
  }

  // An attachment of `session_id` whose private copy exists at <root>/<id>.blob; `source` and
  // `content` pick its two identity digests.
  static PersistedAttachment staged(const std::string& session_id, const std::string& id,
                                    char source, char content, std::int64_t created_at_ms = 1,
                                    std::uint64_t bytes = 4) {
    fs::create_directories(root());
    const fs::path copy = root() / (id + ".blob");
    std::ofstream(copy) << "data";
    PersistedAttachment a;
    a.record = ChatAttachmentRecord{id, session_id, std::nullopt, "notes.txt", "text/plain",
                                    AttachmentKind::text, bytes, digest(content),
                                    TextExtractionState::complete, std::nullopt, created_at_ms};
    a.source_canonical_path = "/home/user/notes.txt";
    a.source_identity_digest = digest(source);
    a.private_path = copy.string();
    a.extracted_text = "hello";
    a.extracted_text_digest = digest('e');
    return a;
  }

  static execution::documents::DocumentMetadata sample_metadata() {
    using namespace execution::documents;
    DocumentMetadata m;
    m.summary.format = DocumentFormat::csv;
    m.summary.sheet_count = 1;
    m.summary.sheet_names = {"people"};
    m.summary.table_count = 1;
    m.summary.column_count = 2;
    m.summary.row_count = 1;
    m.summary.section_count = 1;
    m.summary.token_estimate = 7;
    m.sections.push_back({"section-0001", "People", 1, std::nullopt, {0}, 0, 40, digest('s')});
    m.tables.push_back({"table-0001", "people", std::nullopt, {"age", "name"},
                        {foundation::Json{{"age", "41"}, {"name", "Ada"}}}});
    return m;
  }
};

std::string metadata_text(const std::optional<execution::documents::DocumentMetadata>& m) {
  return m ? foundation::write_compact_json(foundation::write_json_value(*m)) : "absent";
}

TEST_F(AttachmentStoreTest, BatchIsListedBackByCreationTimeUnboundAndUnderTheTrimmedPickerId) {
  const std::string chat = new_chat().id;
  std::vector<PersistedAttachment> batch = {staged(chat, "attachment_late", 'a', 'a', 30),
                                            staged(chat, "attachment_early", 'b', 'b', 10),
                                            staged(chat, "attachment_mid", 'c', 'c', 20)};
  batch[1].record.turn_id = "turn_ignored";

  auto inserted = insert_chat_attachments(store(), "  pick-order_1 ", batch);
  ASSERT_TRUE(inserted.has_value()) << inserted.error().text();
  const std::vector<std::string> expected = {"attachment_early", "attachment_mid",
                                             "attachment_late"};
  EXPECT_EQ(ids_of(*inserted), expected);
  EXPECT_FALSE((*inserted)[0].turn_id.has_value());

  auto listed = list_chat_attachments_for_picker_operation(store(), "pick-order_1", chat);
  ASSERT_TRUE(listed.has_value()) << listed.error().text();
  EXPECT_EQ(ids_of(*listed), expected);
  const PersistedAttachment& late = (*listed)[2];
  EXPECT_EQ(late.record.created_at_ms, 30);
  EXPECT_EQ(late.record.kind, AttachmentKind::text);
  EXPECT_EQ(late.record.text_extraction, TextExtractionState::complete);
  EXPECT_EQ(late.private_path, batch[0].private_path);
  EXPECT_EQ(late.extracted_text, "hello");
  EXPECT_EQ(count("chat_attachments WHERE picker_operation_id='pick-order_1'"), "3");

  auto unbound = list_unbound_chat_attachments(store(), chat);
  ASSERT_TRUE(unbound.has_value()) << unbound.error().text();
  EXPECT_EQ(ids_of(*unbound), expected);
}

TEST_F(AttachmentStoreTest, ReinsertUnderThePickerKeepsEarlierRowsAndRemovesDroppedCopies) {
  const std::string chat = new_chat().id;
  const PersistedAttachment first = staged(chat, "attachment_first", 'a', 'a', 5);
  ASSERT_TRUE(insert_chat_attachments(store(), "pick-again", {first}).has_value());

  // The same file staged again under another id, and once more with its copy outside the folder.
  PersistedAttachment again = staged(chat, "attachment_again", 'a', 'a', 9);
  const test_support::TempDir outside_dir;
  PersistedAttachment outside = staged(chat, "attachment_outside", 'a', 'a', 9);
  fs::remove(outside.private_path);
  outside.private_path = (outside_dir.path() / "attachment_outside.blob").string();
  std::ofstream(outside.private_path) << "keep me";
  const PersistedAttachment fresh = staged(chat, "attachment_fresh", 'b', 'b', 7);

  auto inserted = insert_chat_attachments(store(), "pick-again", {again, outside, fresh});
  ASSERT_TRUE(inserted.has_value()) << inserted.error().text();
  EXPECT_EQ(ids_of(*inserted), (std::vector<std::string>{"attachment_first", "attachment_fresh"}));
  EXPECT_EQ((*inserted)[0].created_at_ms, 5);
  EXPECT_FALSE(fs::exists(again.private_path));
  EXPECT_TRUE(fs::exists(first.private_path));
  EXPECT_TRUE(fs::exists(outside.private_path));

  // Repeating the first batch unchanged keeps its row and its copy.
  auto repeated = insert_chat_attachments(store(), "pick-again", {first});
  ASSERT_TRUE(repeated.has_value()) << repeated.error().text();
  EXPECT_EQ(repeated->size(), 2u);
  EXPECT_TRUE(fs::exists(first.private_path));

  // Another picker operation stages the same file as a row of its own.
  auto other = insert_chat_attachments(store(), "pick-other",
                                       {staged(chat, "attachment_other", 'a', 'a', 11)});
  ASSERT_TRUE(other.has_value()) << other.error().text();
  EXPECT_EQ(ids_of(*other), std::vector<std::string>{"attachment_other"});
}

TEST_F(AttachmentStoreTest, RefusedBatchesWriteNothing) {
  const std::string chat = new_chat().id;
  const std::string other_chat = new_chat().id;
  std::vector<PersistedAttachment> six;
  for (int i = 0; i < 6; ++i) {
    six.push_back(staged(chat, "attachment_six" + std::to_string(i), 'a', static_cast<char>('a' + i)));
  }
  struct Case {
    std::string operation_id;
    std::vector<PersistedAttachment> batch;
    std::string code;
    std::string field;
  };
  const Case cases[] = {
      {"pick-refused", {}, "attachment_count_limit_exceeded", "attachments"},
      {"pick-refused", six, "attachment_count_limit_exceeded", "attachments"},
      {"pick.dotted", {staged(chat, "attachment_r1", 'a', 'a')}, "data_invalid_field",
       "operationId"},
      {std::string(161, 'p'), {staged(chat, "attachment_r1", 'a', 'a')}, "data_invalid_field",
       "operationId"},
      {"   ", {staged(chat, "attachment_r1", 'a', 'a')}, "data_invalid_field", "operationId"},
      {"pick-refused",
       {staged(chat, "attachment_r1", 'a', 'a'), staged(other_chat, "attachment_r2", 'b', 'b')},
       "attachment_session_mismatch", "sessionId"},
      {"pick-refused", {staged("chat_missing", "attachment_r1", 'a', 'a')}, "data_not_found", ""},
      {"pick-refused",
       {staged(chat, "attachment_r1", 'a', 'a'), staged(chat, "attachment_r2", 'b', 'b', 1, 0)},
       "data_conflict", ""},
  };
  for (const Case& c : cases) {
    auto inserted = insert_chat_attachments(store(), c.operation_id, c.batch);
    ASSERT_FALSE(inserted.has_value()) << c.code;
    EXPECT_EQ(inserted.error().code, c.code);
    EXPECT_EQ(inserted.error().field_name.value_or(""), c.field) << c.code;
  }
  EXPECT_EQ(count("chat_attachments WHERE session_id IN ('" + chat + "','" + other_chat + "')"),
            "0");
}

TEST_F(AttachmentStoreTest, TurnReadsKeepIdOrderWithinTheTurnBounds) {
  const std::string chat = new_chat().id;
  const std::string other_chat = new_chat().id;
  ASSERT_TRUE(insert_chat_attachments(
                  store(), "pick-bounds",
                  {staged(chat, "attachment_b1", 'a', 'a', 1, 8 * kMiB),
                   staged(chat, "attachment_b2", 'b', 'b', 2, 8 * kMiB),
                   staged(chat, "attachment_b3", 'c', 'c', 3, 4 * kMiB),
                   staged(chat, "attachment_b4", 'd', 'd', 4, 1),
                   staged(chat, "attachment_b5", 'e', 'e', 5, 1)})
                  .has_value());
  ASSERT_TRUE(insert_chat_attachments(store(), "pick-bounds",
                                      {staged(other_chat, "attachment_foreign", 'f', 'f')})
                  .has_value());

  struct Case {
    std::vector<std::string> ids;
    std::string code;  // empty: accepted, read back in the order of the ids
  };
  const Case cases[] = {
      {{}, ""},
      {{"attachment_b5", " attachment_b4", "attachment_b3", "attachment_b1"}, ""},
      {{"attachment_b1", "attachment_b2", "attachment_b3"}, ""},  // exactly 20 MiB
      {{"attachment_b1", "attachment_b2", "attachment_b3", "attachment_b4"},
       "attachment_aggregate_limit_exceeded"},
      {{"attachment_b4", " attachment_b4 "}, "attachment_duplicate"},
      {{"attachment_foreign"}, "attachment_session_mismatch"},
      {{"attachment_gone"}, "data_not_found"},
      {{"attachment_b1", "attachment_b2", "attachment_b3", "attachment_b4", "attachment_b5",
        "attachment_b6"},
       "attachment_count_limit_exceeded"},
  };
  for (const Case& c : cases) {
    auto read = list_chat_attachments_by_ids(store(), chat, c.ids);
    if (c.code.empty()) {
      ASSERT_TRUE(read.has_value()) << read.error().text();
      std::vector<std::string> trimmed;
      for (const std::string& id : c.ids) trimmed.push_back(id.substr(id.find('a')));
      EXPECT_EQ(ids_of(*read), trimmed);
    } else {
      ASSERT_FALSE(read.has_value()) << c.code;
      EXPECT_EQ(read.error().code, c.code);
    }
  }

  // A bound attachment is still read for a turn.
  ASSERT_TRUE(bind_chat_attachments_to_turn(store(), chat, "turn_one", {"attachment_b5"}));
  auto bound = list_chat_attachments_by_ids(store(), chat, {"attachment_b5"});
  ASSERT_TRUE(bound.has_value()) << bound.error().text();
  EXPECT_EQ((*bound)[0].record.turn_id, "turn_one");
}

TEST_F(AttachmentStoreTest, DocumentAttachmentRoundTripsItsMetadata) {
  const std::string chat = new_chat().id;
  const std::string other_chat = new_chat().id;
  PersistedAttachment document = staged(chat, "attachment_doc", 'a', 'a');
  document.document_metadata = sample_metadata();
  ASSERT_TRUE(insert_chat_attachments(store(), "pick-doc",
                                      {document, staged(chat, "attachment_plain", 'b', 'b')})
                  .has_value());

  auto found = document_attachment(store(), " " + chat, "attachment_doc");
  ASSERT_TRUE(found.has_value()) << found.error().text();
  EXPECT_EQ(metadata_text(found->document_metadata), metadata_text(sample_metadata()));
  ASSERT_TRUE(found->record.document.has_value());
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*found->record.document)),
            foundation::write_compact_json(foundation::write_json_value(sample_metadata().summary)));

  for (const auto& [session, id] : {std::pair{chat, "attachment_plain"},
                                    std::pair{other_chat, "attachment_doc"},
                                    std::pair{chat, "attachment_nowhere"}}) {
    auto missing = document_attachment(store(), session, id);
    ASSERT_FALSE(missing.has_value()) << id;
    EXPECT_EQ(missing.error(), NativeDataError::not_found("chat_attachment"));
  }
}

TEST_F(AttachmentStoreTest, StoredMetadataTheReaderRefusesFailsTheRead) {
  const std::string chat = new_chat().id;
  PersistedAttachment document = staged(chat, "attachment_badmeta", 'a', 'a');
  document.document_metadata = sample_metadata();
  ASSERT_TRUE(insert_chat_attachments(store(), "pick-badmeta", {document}).has_value());
  exec(
      "UPDATE chat_attachments SET document_metadata_json="
      "json_set(document_metadata_json,'$.summary.format','rtf') "
      "WHERE attachment_id='attachment_badmeta'");

  auto found = document_attachment(store(), chat, "attachment_badmeta");
  ASSERT_FALSE(found.has_value());
  EXPECT_EQ(found.error().code, "data_storage_failed");
  EXPECT_NE(found.error().diagnostic.find("unknown variant `rtf`"), std::string::npos)
      << found.error().diagnostic;
  auto listed = list_unbound_chat_attachments(store(), chat);
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().code, "data_storage_failed");
}

}  // namespace
}  // namespace vask::data::store
