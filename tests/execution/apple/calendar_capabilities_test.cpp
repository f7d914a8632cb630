#include "execution/apple/calendar_capabilities.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::apple {
namespace {

std::string golden(const std::string& name) {
  std::ifstream file(std::string(VASK_CALENDAR_GOLDEN_DIR) + "/" + name);
  std::stringstream text;
  text << file.rdbuf();
  std::string content = text.str();
  while (!content.empty() && content.back() == '\n') content.pop_back();
  return content;
}

direct::DirectExecution empty_registry(const test_support::TempDir& root) {
  auto journal =
      idempotency::DurableEffectJournal::open(idempotency::effect_journal_path(root.path()))
          .value();
  return direct::DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal))
      .value();
}

AppleCalendarEnvironment no_store() {
  return {nullptr, std::make_shared<foundation::SystemClock>(),
          [] { return platform::TimeZone::named("UTC").value(); }};
}

TEST(CalendarCapabilitiesTest, BothDescriptorsEqualTheirGoldens) {
  test_support::TempDir root;
  direct::DirectExecution registry = empty_registry(root);
  ASSERT_TRUE(register_apple_calendar_capabilities(registry, no_store()));

  const auto& descriptors = registry.manifest().descriptors();
  ASSERT_EQ(descriptors.size(), 2u);
  for (const char* id : {"apple.calendar.read", "apple.calendar.create"}) {
    const auto found = descriptors.find(id);
    ASSERT_NE(found, descriptors.end()) << id;
    const std::string text = foundation::write_compact_json(foundation::write_json_value(found->second));
    EXPECT_EQ(text, golden(std::string(id) + ".json"));
    EXPECT_EQ(foundation::sha256_hex(text), golden(std::string(id) + ".json.sha256"));
    EXPECT_TRUE(registry.runtime_binding_ready(id, found->second.native_executor_id));
  }
}

TEST(CalendarCapabilitiesTest, RegisteringTwiceIsRefusedAtTheReadCapability) {
  test_support::TempDir root;
  direct::DirectExecution registry = empty_registry(root);
  ASSERT_TRUE(register_apple_calendar_capabilities(registry, no_store()));
  auto again = register_apple_calendar_capabilities(registry, no_store());
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().message().find("apple.calendar.read"), std::string::npos)
      << again.error().message();
}

}  // namespace
}  // namespace vask::execution::apple
