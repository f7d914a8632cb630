#include "attachments/commands/staging/attachment_staging.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "support/temp_dir.hpp"

namespace vask::attachments::staging {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using contracts::AttachmentKind;
using contracts::TextExtractionState;

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned mode_of(const fs::path& path) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  return status.st_mode & 0777;
}

std::vector<fs::path> entries(const fs::path& folder) {
  std::vector<fs::path> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) found.push_back(entry.path());
  return found;
}

class StagingTest : public ::testing::Test {
 protected:
  fs::path source(const std::string& name, const std::string& bytes) {
    const fs::path path = sources_.path() / name;
    write_file(path, bytes);
    return path;
  }
  auto stage(const fs::path& path, std::uint64_t position = 0) {
    return stage_selected_file(root(), "chat_1", "op-1", position, path);
  }
  fs::path root() const { return private_.path() / "data" / "attachments"; }

  test_support::TempDir sources_;
  test_support::TempDir private_;
};

TEST_F(StagingTest, TextFileBecomesAVerifiedPrivateCopyAndStagingAgainFindsIt) {
  const fs::path path = source("notes.txt", "  Remember the milk.\n");
  auto staged = stage(path);
  ASSERT_TRUE(staged.has_value()) << staged.error().diagnostic;
  const auto& attachment = staged->attachment;
  const auto& record = attachment.record;

  EXPECT_TRUE(record.attachment_id.starts_with("attachment_"));
  EXPECT_EQ(record.attachment_id.size(), 11u + 32u);
  EXPECT_EQ(record.session_id, "chat_1");
  EXPECT_FALSE(record.turn_id.has_value());
  EXPECT_EQ(record.display_name, "notes.txt");
  EXPECT_EQ(record.media_type, "text/plain");
  EXPECT_EQ(record.kind, AttachmentKind::text);
  EXPECT_EQ(record.byte_length, 21u);
  // sha256sum of the bytes.
  EXPECT_EQ(record.content_digest, foundation::sha256_hex("  Remember the milk.\n"));
  EXPECT_EQ(record.text_extraction, TextExtractionState::complete);
  EXPECT_TRUE(record.document.has_value());  // .txt is read by the document extractor
  EXPECT_TRUE(attachment.document_metadata.has_value());
  ASSERT_TRUE(attachment.extracted_text.has_value());
  EXPECT_EQ(attachment.extracted_text_digest, foundation::sha256_hex(*attachment.extracted_text));
  EXPECT_EQ(attachment.source_canonical_path, fs::canonical(path).string());

  EXPECT_EQ(staged->private_copy, root() / (record.attachment_id + ".blob"));
  EXPECT_EQ(attachment.private_path, staged->private_copy.string());
  EXPECT_EQ(read_file(staged->private_copy), "  Remember the milk.\n");
  EXPECT_EQ(mode_of(staged->private_copy), 0600u);
  EXPECT_EQ(mode_of(root()), 0700u);

  auto again = stage(path);
  ASSERT_TRUE(again.has_value()) << again.error().diagnostic;
  EXPECT_EQ(again->attachment.record.attachment_id, record.attachment_id);
  auto elsewhere = stage(path, 1);
  ASSERT_TRUE(elsewhere.has_value());
  EXPECT_NE(elsewhere->attachment.record.attachment_id, record.attachment_id);
}

TEST_F(StagingTest, ContentDecidesKindWhateverTheName) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string media_type;
    AttachmentKind kind;
    TextExtractionState extraction;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"x.log", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s, "image/png", AttachmentKind::image,
       TextExtractionState::not_text, std::nullopt},
      {"y.log", "\0\x01\x02\x03"s, "text/plain", AttachmentKind::file,
       TextExtractionState::not_text, std::nullopt},
      {"utf16", "\xff\xfeh\0i\0"s, "text/plain", AttachmentKind::text,
       TextExtractionState::complete, "hi"},
  };
  for (const Case& c : cases) {
    auto staged = stage(source(c.name, c.bytes));
    ASSERT_TRUE(staged.has_value()) << c.name << ": " << staged.error().diagnostic;
    const auto& record = staged->attachment.record;
    EXPECT_EQ(record.media_type, c.media_type) << c.name;
    EXPECT_EQ(record.kind, c.kind) << c.name;
    EXPECT_EQ(record.text_extraction, c.extraction) << c.name;
    EXPECT_EQ(staged->attachment.extracted_text, c.text) << c.name;
    EXPECT_FALSE(record.document.has_value()) << c.name;
  }
}

TEST_F(StagingTest, SymbolicLinkStagesItsTarget) {
  const fs::path target = source("notes.log", "logged\n");
  const fs::path link = sources_.path() / "shortcut";
  fs::create_symlink(target, link);
  auto staged = stage(link);
  ASSERT_TRUE(staged.has_value()) << staged.error().diagnostic;
  EXPECT_EQ(staged->attachment.record.display_name, "notes.log");
  EXPECT_EQ(staged->attachment.source_canonical_path, fs::canonical(target).string());
}

TEST_F(StagingTest, RefusedFilesLeaveNothingInThePrivateRoot) {
  const fs::path fifo = sources_.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(sources_.path() / "folder");
  const std::string long_name = std::string(237, 'n') + ".txt";  // 241 characters
  struct Case {
    fs::path path;
    std::string code;
    std::string diagnostic;
  };
  const std::vector<Case> cases = {
      {fifo, "attachment_not_file", "the native picker selection is not a regular file"},
      {"/dev/zero", "attachment_not_file", "the native picker selection is not a regular file"},
      {sources_.path() / "folder", "attachment_not_file",
       "the native picker selection is not a regular file"},
      {source("empty.txt", ""), "attachment_size_unsupported",
       "the selected file is empty or exceeds the per-file limit"},
      {source("big.bin", std::string(kMaxAttachmentBytes + 1, 'b')),
       "attachment_size_unsupported", "the selected file is empty or exceeds the per-file limit"},
      {sources_.path() / "missing", "attachment_source_unavailable",
       "the selected file could not be resolved"},
      {source(long_name, "x"), "attachment_name_invalid", "the selected file name is not supported"},
      {source("tab\tname", "x"), "attachment_name_invalid",
       "the selected file name is not supported"},
      {source("   ", "x"), "attachment_name_invalid",
       "the selected file has no usable display name"},
      {source("bad.csv", "a,b\n\xff\xfe\n"), "attachment_document_parse_failed", ""},
  };
  for (const Case& c : cases) {
    auto staged = stage(c.path);
    ASSERT_FALSE(staged.has_value()) << c.path;
    EXPECT_EQ(staged.error().code, c.code) << c.path;
    if (!c.diagnostic.empty()) {
      EXPECT_EQ(staged.error().diagnostic, c.diagnostic) << c.path;
    }
    EXPECT_TRUE(entries(root()).empty()) << c.path;
  }
}

TEST_F(StagingTest, NameOf240CharactersAndFileOfTheLimitAreAccepted) {
  const std::string name = std::string(236, 'n') + ".bin";
  auto staged = stage(source(name, std::string(kMaxAttachmentBytes, '\0')));
  ASSERT_TRUE(staged.has_value()) << staged.error().diagnostic;
  EXPECT_EQ(staged->attachment.record.display_name, name);
  EXPECT_EQ(staged->attachment.record.byte_length, kMaxAttachmentBytes);
}

TEST_F(StagingTest, OtherContentUnderTheSameIdentifierIsACollision) {
  const fs::path path = source("a.bin", "\x01one"s);
  auto first = stage(path);
  ASSERT_TRUE(first.has_value());
  write_file(first->private_copy, "something else");
  auto second = stage(path);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().code, "attachment_staging_failed");
  EXPECT_EQ(second.error().diagnostic,
            "private attachment staging failed: an attachment identifier collision was detected");
  EXPECT_TRUE(second.error().retryable);
}

}  // namespace
}  // namespace vask::attachments::staging
