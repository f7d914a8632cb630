#include "turns/runtime/vision_inputs.hpp"

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "turns/runtime/runtime_fixture.hpp"

namespace vask::turns::runtime {
namespace {

using namespace runtime_test;
using attachments::contracts::AttachmentKind;
using attachments::contracts::PersistedAttachment;

struct VisionRoot {
  VisionRoot() : store(root.open_store()) {
    std::filesystem::create_directories(folder());
  }

  std::filesystem::path folder() const { return root.data_root() / "attachments"; }

  RuntimeRoot root;
  data::store::DataStore store;
};

std::string outcome_of(const data::store::DataStore& store,
                       const std::vector<PersistedAttachment>& attachments) {
  auto inputs = verified_local_vision_inputs(store, attachments, "turn_1");
  if (!inputs) return inputs.error().code;
  return "ok:" + std::to_string(inputs->size());
}

TEST(VisionInputs, OnlyUnchangedImagesDirectlyInTheStorePass) {
  VisionRoot v;
  const std::string png = "\x89PNG fixture bytes";
  auto good = staged_image("attachment_good", v.folder() / "attachment_good.blob", png);
  auto nested = staged_image("attachment_nested", v.folder() / "sub" / "n.blob", png);
  auto outside = staged_image("attachment_out", v.root.folder.path() / "out.blob", png);
  auto truncated = staged_image("attachment_cut", v.folder() / "attachment_cut.blob", png);
  std::filesystem::resize_file(v.folder() / "attachment_cut.blob", png.size() - 1);
  auto linked = good;
  linked.private_path = (v.folder() / "link.blob").string();
  std::filesystem::create_symlink(v.folder() / "attachment_good.blob", v.folder() / "link.blob");
  auto missing = good;
  missing.private_path = (v.folder() / "gone.blob").string();
  auto text = good;
  text.record.kind = AttachmentKind::text;
  text.private_path = "/nowhere";

  EXPECT_EQ(outcome_of(v.store, {good}), "ok:1");
  EXPECT_EQ(outcome_of(v.store, {text, good}), "ok:1");
  EXPECT_EQ(outcome_of(v.store, {nested}), "local_vision_attachment_invalid");
  EXPECT_EQ(outcome_of(v.store, {outside}), "local_vision_attachment_invalid");
  EXPECT_EQ(outcome_of(v.store, {linked}), "local_vision_attachment_invalid");
  EXPECT_EQ(outcome_of(v.store, {truncated}), "local_vision_attachment_changed");
  EXPECT_EQ(outcome_of(v.store, {good, missing}), "local_vision_attachment_unavailable");

  auto inputs = verified_local_vision_inputs(v.store, std::vector{good}, "turn_1");
  ASSERT_TRUE(inputs);
  EXPECT_EQ((*inputs)[0].bytes, png);
  EXPECT_EQ((*inputs)[0].sha256, foundation::sha256_hex(png));
}

TEST(VisionInputs, TextOnlyTurnsTouchNothing) {
  VisionRoot v;
  std::filesystem::remove_all(v.folder());
  PersistedAttachment text;
  text.record.kind = AttachmentKind::file;
  EXPECT_EQ(outcome_of(v.store, {text}), "ok:0");
}

}  // namespace
}  // namespace vask::turns::runtime
