#include "execution/apple_apps/contracts/effect_context.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vask::execution::apple_apps::contracts {
namespace {

std::string refused_field(const AppleAppsResult<AppleAppsEffectContext>& context) {
  if (context) return "accepted";
  const auto* invalid = std::get_if<AppleAppsError::InvalidRequest>(&context.error().variant);
  return invalid ? invalid->field : context.error().message();
}

std::string three_byte_characters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "\xe2\x82\xac";  // U+20AC, three bytes
  return text;
}

TEST(AppleAppsEffectContextTest, IdentifierRulesNameTheFirstRefusedField) {
  struct Case {
    std::string turn_id;
    std::string proposed_action_id;
    std::string idempotency_key;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::string(512, 't'), "a", "k", "accepted"},
      {std::string(513, 't'), "a", "k", "turn_id"},
      {three_byte_characters(170), "a", "k", "accepted"},  // 510 bytes
      {three_byte_characters(171), "a", "k", "turn_id"},   // 513 bytes
      {"t", "   ", "k", "proposed_action_id"},
      {"t", "a", "key\twith tab", "idempotency_key"},
      {"t", "a", "key\xc2\x85", "idempotency_key"},  // U+0085, a C1 control
      {"", "", "", "turn_id"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refused_field(AppleAppsEffectContext::create(c.turn_id, c.proposed_action_id,
                                                           c.idempotency_key)),
              c.expected)
        << c.turn_id.size() << " " << c.proposed_action_id << " " << c.idempotency_key;
  }
}

TEST(AppleAppsEffectContextTest, KeepsIdentifiersUntrimmedAndHasNoRootWithoutOne) {
  const auto context = AppleAppsEffectContext::with_qualification_root(" turn", "a", "k",
                                                                       std::nullopt);
  ASSERT_TRUE(context);
  EXPECT_EQ(*context, (AppleAppsEffectContext{" turn", "a", "k", std::nullopt}));
}

class QualificationRootTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() /
            ("vask-apple-root-" + std::to_string(::getpid()));
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_ / "real" / "inner");
    std::ofstream(base_ / "file.txt") << "x";
    std::filesystem::create_directory_symlink(base_ / "real", base_ / "link");
  }
  void TearDown() override { std::filesystem::remove_all(base_); }

  AppleAppsResult<AppleAppsEffectContext> with_root(std::optional<std::string> root,
                                                    std::string turn_id = "t") const {
    return AppleAppsEffectContext::with_qualification_root(turn_id, "a", "k", std::move(root));
  }

  std::filesystem::path base_;
};

TEST_F(QualificationRootTest, RefusesWhatIsNotARealDirectory) {
  const std::vector<std::string> roots = {
      (base_ / "file.txt").string(), (base_ / "missing").string(), (base_ / "link").string(), "",
      "  ", (base_ / "real").string() + std::string(1, '\x1f'),
      "/" + std::string(4096, 'r')};
  for (const std::string& root : roots) {
    EXPECT_EQ(refused_field(with_root(root)), "qualification_root") << root;
  }
}

TEST_F(QualificationRootTest, StoresTheCanonicalPath) {
  const std::string canonical = std::filesystem::canonical(base_ / "real" / "inner").string();
  // A link among the earlier components is resolved.
  auto through_link = with_root((base_ / "link" / "inner").string());
  ASSERT_TRUE(through_link);
  EXPECT_EQ(through_link->qualification_root, canonical);

  // A relative path is made absolute.
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(base_);
  auto relative = with_root("real/./inner/../inner");
  std::filesystem::current_path(previous);
  ASSERT_TRUE(relative);
  EXPECT_EQ(relative->qualification_root, canonical);
}

TEST_F(QualificationRootTest, IdentifiersAreCheckedBeforeTheRoot) {
  EXPECT_EQ(refused_field(with_root((base_ / "missing").string(), std::string(513, 't'))),
            "turn_id");
}

}  // namespace
}  // namespace vask::execution::apple_apps::contracts
