// The scratchpad capabilities through the direct registry over a real store: reads and appends
// pinned to the revision they resolved on, and the argument checks made at resolution.
#include "execution/projects/tools/project_scratchpad_capabilities.hpp"

#include <gtest/gtest.h>

#include "data/store/projects/project_scratchpad_store.hpp"
#include "support/store_capability_fixture.hpp"

namespace vask::execution::projects::tools {
namespace {

using foundation::Json;

class ProjectScratchpadCapabilitiesTest : public execution::testing::StoreCapabilityTest {
 protected:
  void SetUp() override {
    StoreCapabilityTest::SetUp();
    ASSERT_TRUE(register_project_scratchpad_capabilities(*registry_, store_));
  }

  std::expected<ResolvedScratchpadCall, std::string> resolve(std::string_view capability,
                                                             const Json& arguments,
                                                             const std::string& key) {
    auto context = ProjectScratchpadEffectContext::create("turn-1", "action-" + key, key);
    EXPECT_TRUE(context);
    return resolve_project_scratchpad_capability(*store_, *context, capability, project_,
                                                 arguments);
  }
};

TEST_F(ProjectScratchpadCapabilitiesTest, AnEmptyScratchpadReadsAsZeroBytes) {
  auto call = resolve(kScratchpadReadCapabilityId, Json::object(), "k-read");
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->effect.reversibility, effects::Reversibility::no_mutation);
  auto executed = execute(call->effect, call->arguments);
  ASSERT_TRUE(executed) << executed.error().message();
  EXPECT_EQ(executed->receipt.status, receipts::NativeReceiptStatus::success);
  EXPECT_EQ(*executed->native_result,
            (Json{{"projectId", project_},
                  {"markdown", ""},
                  {"revision", 0},
                  {"markdownSha256",
                   "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}}));
}

TEST_F(ProjectScratchpadCapabilitiesTest, TheSecondAppendOnOneRevisionIsRefused) {
  auto first = resolve(kScratchpadAppendCapabilityId,
                       Json{{"section", "  Findings "}, {"content", "Rates rose 4%.\n"}}, "k-1");
  auto second = resolve(kScratchpadAppendCapabilityId,
                        Json{{"section", "Findings"}, {"content", "Fees fell."}}, "k-2");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(first->arguments.value["section"], "Findings");
  EXPECT_EQ(first->effect.reversibility, effects::Reversibility::reversible);
  EXPECT_EQ(first->arguments.value["operationId"].get<std::string>().size(),
            std::string("scratchpad-tool-").size() + 64);

  auto appended = execute(first->effect, first->arguments);
  ASSERT_TRUE(appended) << appended.error().message();
  EXPECT_EQ(appended->receipt.status, receipts::NativeReceiptStatus::success);
  EXPECT_EQ((*appended->native_result)["revision"], 1);
  EXPECT_EQ((*appended->native_result)["section"], "Findings");

  auto refused = execute(second->effect, second->arguments);
  ASSERT_TRUE(refused) << refused.error().message();
  EXPECT_EQ(refused->receipt.status, receipts::NativeReceiptStatus::failed);
  EXPECT_EQ(refused->receipt.failure_code, "project_scratchpad_changed");
  auto stored = data::store::get_project_scratchpad(*store_, project_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->revision, 1u);
  EXPECT_EQ(stored->markdown.find("Fees fell."), std::string::npos);
}

TEST_F(ProjectScratchpadCapabilitiesTest, AnEffectOfTheOtherCapabilityIsRefused) {
  auto read = resolve(kScratchpadReadCapabilityId, Json::object(), "k-read");
  auto append = resolve(kScratchpadAppendCapabilityId,
                        Json{{"section", "Log"}, {"content", "step one"}}, "k-append");
  ASSERT_TRUE(read && append);
  auto mixed = execute(append->effect, read->arguments);
  EXPECT_FALSE(mixed);
  auto stored = data::store::get_project_scratchpad(*store_, project_);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->revision, 0u);
}

TEST_F(ProjectScratchpadCapabilitiesTest, ResolutionChecksTheArguments) {
  const struct {
    std::string_view capability;
    Json arguments;
    std::string code;
  } cases[] = {
      {kScratchpadReadCapabilityId, Json{{"section", "x"}}, "project_scratchpad_arguments_invalid"},
      {kScratchpadAppendCapabilityId, Json{{"section", " \t"}, {"content", "x"}},
       "project_scratchpad_arguments_invalid"},
      {kScratchpadAppendCapabilityId, Json{{"section", std::string(121, 's')}, {"content", "x"}},
       "project_scratchpad_arguments_invalid"},
      {kScratchpadAppendCapabilityId, Json{{"section", "a\tb"}, {"content", "x"}},
       "project_scratchpad_arguments_invalid"},
      {kScratchpadAppendCapabilityId,
       Json{{"section", "s"}, {"content", std::string(32769, 'c')}},
       "project_scratchpad_arguments_invalid"},
      {kScratchpadAppendCapabilityId, Json{{"section", "s"}, {"content", std::string("a\0b", 3)}},
       "project_scratchpad_arguments_invalid"},
      {kScratchpadAppendCapabilityId, Json{{"section", "s"}, {"content", "x"}, {"extra", 1}},
       "project_scratchpad_arguments_invalid"},
      {"project.scratchpad.delete", Json::object(), "project_scratchpad_capability_unavailable"},
  };
  for (const auto& c : cases) {
    auto refused = resolve(c.capability, c.arguments, "k");
    ASSERT_FALSE(refused) << c.arguments.dump();
    EXPECT_EQ(refused.error(), c.code) << c.arguments.dump();
  }
  EXPECT_TRUE(resolve(kScratchpadAppendCapabilityId,
                      Json{{"section", std::string(120, 's')},
                           {"content", std::string(32768, 'c')}},
                      "k"));
  // The store is read first: a malformed project id fails with its code whatever the arguments.
  auto context = ProjectScratchpadEffectContext::create("turn-1", "action", "key");
  ASSERT_TRUE(context);
  auto unknown = resolve_project_scratchpad_capability(*store_, *context, "anything",
                                                       "not-a-project", Json::object());
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "data_invalid_field");
}

}  // namespace
}  // namespace vask::execution::projects::tools
