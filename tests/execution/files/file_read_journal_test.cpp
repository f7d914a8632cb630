// What a file read leaves in the effect journal, and how a repeated read is answered.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "execution/files/file_capabilities.hpp"
#include "execution/files/file_home_fixture.hpp"
#include "execution/files/file_registry_fixture.hpp"
#include "execution/files/file_resolver.hpp"
#include "foundation/digest.hpp"

namespace vask::execution::files {
namespace {

namespace fs = std::filesystem;
using foundation::Json;
using testing::FileHome;
using testing::file_context;

class FileReadJournal : public ::testing::Test {
 protected:
  FileReadJournal()
      : registry_(testing::file_registry(home_.journal_root(), {home_.folders(), {}})) {}

  resolver::ResolvedFileCall read_call(const std::string& key, const std::string& path,
                                       std::uint64_t max_bytes) {
    return resolver::resolve_file_read(file_context(key), {path, max_bytes}, home_.folders())
        .value();
  }

  fs::path journal_path() const { return idempotency::effect_journal_path(home_.journal_root()); }

  FileHome home_;
  direct::DirectExecution registry_;
};

TEST_F(FileReadJournal, ReadsGiveTheirTextToTheCallerAndKeepNoneInTheJournal) {
  const std::string line = "a line of a private file\n";
  std::string content;
  while (content.size() < 1024 * 1024) content += line;
  FileHome::write(home_.home() / "Documents/big.txt", content);

  for (int i = 0; i < 200; ++i) {
    auto read = testing::run_file_call(
        registry_, read_call("k-big-" + std::to_string(i), "~/Documents/big.txt", 2 * 1024 * 1024));
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_EQ(read->native_result->at("text"), content);
    ASSERT_FALSE(read->receipt.native_result->contains("text"));
    EXPECT_EQ(read->receipt.native_result->at("contentSha256"), foundation::sha256_hex(content));
    ASSERT_LT(fs::file_size(journal_path()), 1024u * 1024) << "after read " << i;
  }
  EXPECT_EQ(FileHome::read(journal_path()).find("private file"), std::string::npos);
}

TEST_F(FileReadJournal, ARepeatedReadReadsTheFileAgainAndMustFindWhatItRead) {
  const fs::path notes = home_.home() / "Documents/notes.txt";
  const resolver::ResolvedFileCall call = read_call("k-again", "~/Documents/notes.txt", 64);
  ASSERT_TRUE(testing::run_file_call(registry_, call));

  auto repeat = testing::run_file_call(registry_, call);
  ASSERT_TRUE(repeat) << repeat.error().message();
  EXPECT_TRUE(repeat->replayed);
  EXPECT_EQ(repeat->native_result->at("text"), "first notes\n");

  // Same size and time, other bytes: only the digest tells.
  struct stat before {};
  ASSERT_EQ(::stat(notes.c_str(), &before), 0);
  FileHome::write(notes, "other notes\n");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, notes.c_str(), times, 0), 0);
  auto changed = testing::run_file_call(registry_, call);
  ASSERT_FALSE(changed);
  EXPECT_EQ(changed.error().message(),
            "a verified effect could not reconstruct its native result: files_read_changed");

  FileHome::write(notes, "notes grown longer\n");
  auto moved_on = testing::run_file_call(registry_, call);
  ASSERT_FALSE(moved_on);
  EXPECT_EQ(moved_on.error().message(),
            "a verified effect could not reconstruct its native result: files_target_changed");
}

}  // namespace
}  // namespace vask::execution::files
