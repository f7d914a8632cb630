#include "attachments/attachment_model_context.hpp"

#include <gtest/gtest.h>

#include <string>

#include "foundation/digest.hpp"

namespace vask::attachments::contracts {
namespace {

const std::string kHeader =
    "Attachment\nName: notes.txt\nMedia type: text/plain\nContent SHA-256: abc\n";
constexpr std::string_view kNote = "\n[Document excerpt: remaining text omitted by context limit.]";

PersistedAttachment attachment(AttachmentKind kind, std::optional<std::string> text) {
  PersistedAttachment value;
  value.record.attachment_id = "attachment_1";
  value.record.display_name = "notes.txt";
  value.record.media_type = "text/plain";
  value.record.kind = kind;
  value.record.content_digest = "abc";
  value.extracted_text = std::move(text);
  return value;
}

TEST(AttachmentModelContext, RendersTheHeaderABlankLineAndTheTrimmedText) {
  auto rendered = model_context(attachment(AttachmentKind::text, "  hello\n"), 4096);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(rendered->label, "attachment-attachment_1");
  EXPECT_EQ(rendered->text, kHeader + "\nhello");
  EXPECT_EQ(rendered->digest, foundation::sha256_hex(rendered->text));
}

TEST(AttachmentModelContext, TextJustOverTheAvailableBytesIsCutWithTheNote) {
  const std::size_t limit = kHeader.size() + 2 + 100;
  const std::string exact(100, 'x');
  EXPECT_EQ(model_context(attachment(AttachmentKind::text, exact), limit)->text,
            kHeader + "\n" + exact);

  auto cut = model_context(attachment(AttachmentKind::text, exact + "y"), limit);
  EXPECT_EQ(cut->text, kHeader + "\n" + std::string(100 - kNote.size(), 'x') + std::string(kNote));
  EXPECT_LE(cut->text.size(), limit);

  // A character that would straddle the cut is dropped whole.
  auto wide = model_context(attachment(AttachmentKind::text, std::string(38, 'x') + "é" + "zz"),
                            kHeader.size() + 2 + 100);
  EXPECT_EQ(wide->text, kHeader + "\n" + std::string(38, 'x') + "é" + "zz");
  auto straddled = model_context(
      attachment(AttachmentKind::text, std::string(38, 'x') + "é" + std::string(70, 'z')),
      kHeader.size() + 2 + 100);
  EXPECT_EQ(straddled->text, kHeader + "\n" + std::string(38, 'x') + std::string(kNote));
}

TEST(AttachmentModelContext, NotesTheContentOfImagesAndUnextractedFiles) {
  struct Case {
    AttachmentKind kind;
    std::optional<std::string> text;
    std::string_view note;
  };
  const std::string_view image_note =
      "\nImage bytes are not represented in this text segment. Discuss visual content only when "
      "the native completion path supplies the matching SHA-256 as verified visual input.";
  const std::string_view file_note =
      "\nThe file content was not extracted. Do not claim to have read it.";
  for (const Case& c : {Case{AttachmentKind::image, std::nullopt, image_note},
                        Case{AttachmentKind::file, std::nullopt, file_note},
                        Case{AttachmentKind::text, " \n\t ", file_note}}) {
    EXPECT_EQ(model_context(attachment(c.kind, c.text), 4096)->text,
              kHeader + std::string(c.note));
  }
}

TEST(AttachmentModelContext, ALimitBelowTheHeaderCutsTheHeaderAndZeroGivesNothing) {
  EXPECT_FALSE(model_context(attachment(AttachmentKind::text, "hello"), 0));
  EXPECT_EQ(model_context(attachment(AttachmentKind::text, "hello"), 10)->text, "Attachment");
}

}  // namespace
}  // namespace vask::attachments::contracts
