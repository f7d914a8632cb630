#include "execution/compilers/deliverables/deliverable_destination.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/digest.hpp"
#include "home_override.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::compilers {
namespace {

namespace fs = std::filesystem;

TEST(DeliverableDestination, GeneratedFilenames) {
  struct Case {
    std::string title;
    std::string extension;
    std::string expected;
  };
  const Case cases[] = {
      {"quarterly revenue \u2014 Q3/2024 review", "docx", "Quarterly_Revenue_Q3_2024_Review.docx"},
      {"  ## # ", "xlsx", "VASK_Deliverable.xlsx"},
      {"iPhone sales", "docx", "IPhone_Sales.docx"},
      {"--a--b--", "docx", "A_B.docx"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generated_output_filename(c.title, c.extension), c.expected) << c.title;
  }
}

TEST(DeliverableDestination, GeneratedFilenameOfWideLettersStaysAValidName) {
  // 80 letters of four bytes each would make a 320-byte stem.
  std::string title;
  for (int i = 0; i < 100; ++i) title += "\U0001D400";
  const std::string name = generated_output_filename(title, "docx");
  EXPECT_LE(name.size(), kMaxOutputFilenameBytes);
  EXPECT_TRUE(validate_output_filename(name, "docx").has_value());
}

TEST(DeliverableDestination, OutputFilenameRules) {
  struct Case {
    std::string name;
    std::optional<std::string> error;
  };
  const std::string invalid = "deliverable output filename is invalid";
  const std::string component = "relative path contains an unsupported component";
  const Case cases[] = {
      {"Board Update.DOCX", std::nullopt},
      {std::string(250, 'a') + ".docx", std::nullopt},
      {std::string(251, 'a') + ".docx", invalid},
      {"notes/board.docx", invalid},
      {"../board.docx", component},
      {".docx", invalid},
      {"board.doc", invalid},
      {"board.xlsx", invalid},
      {"bo\tard.docx", invalid},
  };
  for (const Case& c : cases) {
    auto checked = validate_output_filename(c.name, "docx");
    if (c.error) {
      ASSERT_FALSE(checked.has_value()) << c.name;
      EXPECT_EQ(checked.error(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(checked.has_value()) << c.name;
    }
  }
}

TEST(DeliverableDestination, EffectContextBounds) {
  EXPECT_TRUE(DeliverableEffectContext::make(std::string(512, 't'), "a", "k").has_value());
  for (auto [turn, action, key] :
       {std::tuple<std::string, std::string, std::string>{std::string(513, 't'), "a", "k"},
        {"t", "   ", "k"},
        {"t", "a", "k\tk"}}) {
    EXPECT_EQ(DeliverableEffectContext::make(turn, action, key).error(),
              "deliverable effect context is invalid");
  }
}

TEST(DeliverableDestination, DestinationRootDefaultsToDownloadsUnderHome) {
  test_support::TempDir home;
  fs::create_directory(home.path() / "Downloads");
  fs::create_directory(home.path() / "real");
  fs::create_directory_symlink(home.path() / "real", home.path() / "link");
  HomeOverride override(home.path().string());
  const fs::path downloads = fs::canonical(home.path() / "Downloads");
  for (const std::optional<std::string>& requested :
       {std::optional<std::string>(), std::optional<std::string>("   "),
        std::optional<std::string>("")}) {
    EXPECT_EQ(*resolve_destination_root(requested), downloads);
  }
  EXPECT_EQ(*resolve_destination_root("  " + (home.path() / "real").string() + " "),
            fs::canonical(home.path() / "real"));
  EXPECT_EQ(resolve_destination_root((home.path() / "link").string()).error(),
            "root is not an existing non-symlink directory");
  EXPECT_EQ(resolve_destination_root("relative").error(), "root must be an absolute path");
  HomeOverride no_home(std::nullopt);
  EXPECT_EQ(resolve_destination_root(std::nullopt).error(),
            "deliverable destination root is unavailable");
}

TEST(DeliverableDestination, EffectAndArtifactId) {
  auto context = DeliverableEffectContext::make("turn-1", "action-1", "key-1");
  auto arguments = arguments::ResolvedExecutionArguments::create(
      "deliverables.export_financial_xlsx", "export_financial_xlsx",
      foundation::Json::object({{"a", 1}}));
  auto bound = effect(std::move(*context), "/home/u/Downloads", "/home/u/Downloads/x.xlsx",
                      *arguments);
  ASSERT_TRUE(bound.has_value());
  const effects::EffectDescriptorV0& descriptor = bound->second;
  EXPECT_EQ(descriptor.canonical_resources.at(0).resource_type, "private_artifact_root");
  EXPECT_EQ(descriptor.destinations.at(0).canonical_identifier, "/home/u/Downloads/x.xlsx");
  EXPECT_EQ(descriptor.reversibility, effects::Reversibility::reversible);
  EXPECT_EQ(descriptor.resolved_argument_digest, *arguments->digest());
  EXPECT_EQ(descriptor.idempotency_key, "key-1");
  EXPECT_TRUE(descriptor.validate().has_value());

  const std::string digest = foundation::sha256_hex("bytes");
  const std::string id = deliverable_artifact_id("/d/x.docx", digest);
  EXPECT_EQ(id, "artifact_" + foundation::sha256_hex("deliverable:/d/x.docx:" + digest).substr(0, 32));
  EXPECT_NE(id, deliverable_artifact_id("/d/y.docx", digest));
}

}  // namespace
}  // namespace vask::execution::compilers
