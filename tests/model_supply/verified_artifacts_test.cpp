// Which manifest files start-up checks: a file recorded as verified or as refused in its present
// state is not hashed again; a file that changed since is.
#include "model_supply/verified_artifacts.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/digest.hpp"
#include "model_supply/model_supply.hpp"
#include "model_supply/setup_readiness.hpp"
#include "support/temp_dir.hpp"

namespace vask::model_supply {
namespace {

namespace fs = std::filesystem;

const std::string kRight = "the pinned model bytes";
const std::string kWrong = "some other model bytes";

class VerifiedArtifactsTest : public ::testing::Test {
 protected:
  VerifiedArtifactsTest() {
    artifact_.id = "fixture.model";
    artifact_.file_name = "fixture.gguf";
    artifact_.sha256 = foundation::sha256_hex(kRight);
    artifact_.byte_length = kRight.size();
    ModelSupplySettings settings;
    settings.model_root = folder_.path();
    settings.manifest.schema_version = 1;
    settings.manifest.artifacts = {artifact_};
    supply_ = std::make_unique<ModelSupply>(std::move(settings));
  }

  fs::path file() const { return artifact_.path_in(folder_.path()); }

  // Writes `bytes` over the file in place (same inode and size). With `keep_time` the file keeps
  // its modification time, so only reading the bytes tells the two contents apart; otherwise the
  // time moves on.
  void overwrite(const std::string& bytes, bool keep_time) const {
    struct stat before {};
    ASSERT_EQ(::stat(file().c_str(), &before), 0);
    std::fstream(file(), std::ios::in | std::ios::out | std::ios::binary) << bytes;
    timespec times[2] = {before.st_atim, before.st_mtim};
    if (!keep_time) times[1].tv_sec += 3;
    ASSERT_EQ(::utimensat(AT_FDCWD, file().c_str(), times, 0), 0);
  }

  ArtifactFileState state() const { return artifact_file_state(folder_.path(), artifact_); }

  test_support::TempDir folder_;
  ModelArtifact artifact_;
  std::unique_ptr<ModelSupply> supply_;
};

TEST_F(VerifiedArtifactsTest, ARefusedFileIsNotHashedAgainUntilItChangesOrIsVerifiedOnRequest) {
  std::ofstream(file(), std::ios::binary) << kWrong;
  verify_unrecorded_files(*supply_);
  EXPECT_EQ(state(), ArtifactFileState::changed);
  EXPECT_TRUE(artifact_file_refused(folder_.path(), artifact_));

  // Right bytes behind the refused identity: start-up trusts the refusal and reads nothing.
  overwrite(kRight, true);
  verify_unrecorded_files(*supply_);
  EXPECT_EQ(state(), ArtifactFileState::changed);

  // Asked to verify again, the file is read, and its verified identity replaces the refusal.
  ASSERT_TRUE(verify_and_record_artifact(folder_.path(), artifact_).has_value());
  EXPECT_EQ(state(), ArtifactFileState::ready);
  EXPECT_FALSE(artifact_file_refused(folder_.path(), artifact_));
}

TEST_F(VerifiedArtifactsTest, ARefusedFileThatChangedIsCheckedAgainAtStart) {
  std::ofstream(file(), std::ios::binary) << kWrong;
  verify_unrecorded_files(*supply_);
  ASSERT_TRUE(artifact_file_refused(folder_.path(), artifact_));

  overwrite(kRight, false);
  EXPECT_FALSE(artifact_file_refused(folder_.path(), artifact_));
  verify_unrecorded_files(*supply_);
  EXPECT_EQ(state(), ArtifactFileState::ready);
}

}  // namespace
}  // namespace vask::model_supply
