#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "attachments/commands/staging/media_type.hpp"
#include "attachments/commands/staging/text_decoding.hpp"

namespace vask::attachments::staging {
namespace {

using namespace std::string_literals;
using contracts::AttachmentKind;
using contracts::TextExtractionState;

const std::string kPng = "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s;

TEST(MediaTypeTest, SignaturesThenExtensionThenContentDecide) {
  struct Case {
    std::string path;
    std::string bytes;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"/d/x.log", kPng, "image/png"},
      {"/d/photo", "\xff\xd8\xff\xe0"s, "image/jpeg"},
      {"/d/a.txt", "GIF89a..", "image/gif"},
      {"/d/a", "RIFF\x10\0\0\0WEBPVP8 "s, "image/webp"},
      {"/d/a", "\0\0\0\x18" "ftypheic"s, "image/heic"},
      {"/d/a.md", "%PDF-1.7", "application/pdf"},
      {"/d/y.log", "\0\x01\x02\xff"s, "text/plain"},
      {"/d/Notes.MD", "# hi", "text/markdown"},
      {"/d/data.jsonl", "{}", "application/json"},
      {"/d/plain", "hello\n", "text/plain"},
      {"/d/.bashrc", "\0\x01"s, "application/octet-stream"},
      {"/d/archive.bin", "\0\x01"s, "application/octet-stream"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detect_media_type(c.path, c.bytes), c.expected) << c.path;
  }
}

TEST(TextDecodingTest, ByteOrderMarksEncodingsAndControlCharacters) {
  struct Case {
    std::string bytes;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"\xff\xfeh\0i\0\n\0"s, "hi\n"},                  // UTF-16LE, mark dropped
      {"\xfe\xff\0h\xd8\x3d\xde\x00"s, "h\xf0\x9f\x98\x80"},  // UTF-16BE with a surrogate pair
      {"\xff\xfeh\0i\0!"s, "hi"},                       // a last odd byte is ignored
      {"\xff\xfe\x00\xd8h\0"s, std::nullopt},           // unpaired high surrogate
      {"\xef\xbb\xbftab\there\r\n", "tab\there\r\n"},  // UTF-8 mark skipped
      {"", ""},
      {"nul\0byte"s, std::nullopt},
      {"next\xc2\x85line", std::nullopt},               // U+0085 is a control character
      {"caf\xc3\xa9", "caf\xc3\xa9"},
      {"\xc3\x28", std::nullopt},                       // invalid UTF-8
  };
  for (const Case& c : cases) EXPECT_EQ(decode_text(c.bytes), c.expected) << c.bytes;
}

TEST(TextDecodingTest, TextIsKeptWholeUpToTheBoundAndCutOnACharacterBoundaryBeyond) {
  const std::string exact(kMaxAttachmentTextBytes, 'a');
  const ExtractedContext whole = extracted_context("text/plain", exact);
  EXPECT_EQ(whole.kind, AttachmentKind::text);
  EXPECT_EQ(whole.extraction, TextExtractionState::complete);
  EXPECT_EQ(whole.text, exact);

  // A two-byte character straddles the bound: it is dropped whole.
  const std::string over = std::string(kMaxAttachmentTextBytes - 1, 'a') + "\xc3\xa9";
  const ExtractedContext cut = extracted_context("text/plain", over);
  EXPECT_EQ(cut.extraction, TextExtractionState::truncated);
  EXPECT_EQ(cut.text, std::string(kMaxAttachmentTextBytes - 1, 'a'));

  const ExtractedContext image = extracted_context("image/png", "text");
  EXPECT_EQ(image.kind, AttachmentKind::image);
  EXPECT_EQ(image.extraction, TextExtractionState::not_text);
  EXPECT_FALSE(image.text.has_value());
  const ExtractedContext binary = extracted_context("text/plain", "\0\x01"s);
  EXPECT_EQ(binary.kind, AttachmentKind::file);
  EXPECT_EQ(binary.extraction, TextExtractionState::not_text);
}

}  // namespace
}  // namespace vask::attachments::staging
