#include "execution/apple_apps/runtime/apple_app_capabilities.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "execution/apple_apps/resolver/capability_table.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple_apps::runtime {
namespace {

using foundation::Json;

// sha256sum of apple_app_descriptors.json, which write_goldens.py writes from the tables.
constexpr std::string_view kGoldenDigest =
    "4ae699341d286a9e3d35a417fe0bdd2246a2518a3a39d22fd517ed016d04dbf4";

std::string golden_text() {
  std::ifstream file(std::string(VASK_APPLE_APPS_GOLDEN_DIR) + "/apple_app_descriptors.json");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

direct::DirectExecution empty_registry(const test_support::TempDir& root) {
  auto journal =
      idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(root.path()))
          .value();
  return direct::DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal))
      .value();
}

AppleAutomationOptions no_program() {
  return {"/nonexistent/vask-apple-automation", "/", "/", "/", "/"};
}

TEST(AppleAppCapabilitiesTest, TheTwentyOneDescriptorsEqualTheGoldenInRegistrationOrder) {
  test_support::TempDir root;
  direct::DirectExecution registry = empty_registry(root);
  ASSERT_TRUE(register_apple_app_capabilities(registry, no_program()));

  const auto& descriptors = registry.manifest().descriptors();
  ASSERT_EQ(descriptors.size(), 21u);
  Json written = Json::array();
  for (const auto& capability : resolver::kAppleAppCapabilities) {
    const auto found = descriptors.find(std::string(capability.capability_id));
    ASSERT_NE(found, descriptors.end()) << capability.capability_id;
    written.push_back(foundation::write_json_value(found->second));
    EXPECT_TRUE(registry.runtime_binding_ready(found->first, found->second.native_executor_id));
  }
  const std::string text = foundation::write_compact_json(written);
  EXPECT_EQ(text, golden_text());
  EXPECT_EQ(foundation::sha256_hex(text), kGoldenDigest);
}

TEST(AppleAppCapabilitiesTest, ARegisteredIdStopsRegistrationAtItsRow) {
  test_support::TempDir root;
  direct::DirectExecution registry = empty_registry(root);
  const AppleAppSpec contacts = spec("apple.contacts.read").value();
  ASSERT_TRUE(registry.register_capability(
      descriptor(contacts), std::make_shared<AppleAppExecutor>(contacts, no_program()),
      std::make_shared<AppleAppVerifier>(contacts)));

  auto registered = register_apple_app_capabilities(registry, no_program());
  ASSERT_FALSE(registered);
  EXPECT_NE(registered.error().message().find("apple.contacts.read"), std::string::npos);
  const auto& descriptors = registry.manifest().descriptors();
  EXPECT_TRUE(descriptors.contains("apple.reminders.delete"));
  EXPECT_FALSE(descriptors.contains("apple.contacts.lookup"));
  EXPECT_EQ(descriptors.size(), 13u);
}

TEST(AppleAppSpecTest, OnlyExactIdentifiersHaveARecordAndEachCallOwnsItsSchema) {
  for (const char* other : {"Apple.mail.read", "apple.mail.read ", "apple.calendar.read", ""}) {
    EXPECT_FALSE(spec(other).has_value()) << other;
  }
  AppleAppSpec first = spec("apple.mail.read").value();
  first.arguments_schema["properties"].erase("account");
  EXPECT_EQ(spec("apple.mail.read")->arguments_schema["properties"].size(), 4u);
  EXPECT_EQ(failure(), (direct::NativeExecutionFailure{"apple_arguments_invalid",
                                                       "apple_arguments_invalid", false}));
}

}  // namespace
}  // namespace vask::execution::apple_apps::runtime
