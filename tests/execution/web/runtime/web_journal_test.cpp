// The web searches through the direct registry over a real effect journal in a
// temporary folder, against a loopback HTTPS server standing in for the primary
// provider's hosts: verified receipts, replays from the journal with no new
// request, and refusals before any request.
#include "execution/web/runtime/web_capabilities.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "execution/web/duckduckgo/duckduckgo_loopback.hpp"
#include "execution/web/duckduckgo/lite_page_fixtures.hpp"
#include "execution/web/planner/research_execution_output.hpp"
#include "execution/web/runtime/research_capability.hpp"
#include "execution/web/runtime/retrieval_capability.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "network/airgap.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/sha256sum.hpp"
#include "support/temp_dir.hpp"
#include "web_runtime_fixture.hpp"

namespace vask::execution::web::runtime {
namespace {

namespace ddg = duckduckgo::fixtures;
using foundation::Json;
using receipts::NativeReceiptStatus;

struct Call {
  arguments::ResolvedExecutionArguments arguments;
  effects::EffectDescriptorV0 effect;
};

Call research_call(const planner::ResearchPlan &plan, const std::string &key) {
  auto arguments = public_research_arguments(plan);
  EXPECT_TRUE(arguments.has_value());
  auto effect =
      public_research_effect(*arguments, "turn_1", "action_" + key, key);
  EXPECT_TRUE(effect.has_value()) << effect.error().message();
  return {*arguments, *effect};
}

test_support::ScriptedReply
cards_page(const std::vector<ddg::LiteCard> &cards) {
  return ddg::html_reply(ddg::lite_page(cards));
}

class WebJournal : public ::testing::Test {
protected:
  void SetUp() override { open_registry(); }

  // A registry over the journal file, as a fresh process would open it.
  void open_registry() {
    registry_.reset();
    auto journal = idempotency::DurableEffectJournal::open(
        idempotency::effect_journal_path(folder_.path()));
    ASSERT_TRUE(journal);
    auto created = direct::DirectExecution::create(
        "vask-zelk2-core-capabilities-v1", std::move(*journal));
    ASSERT_TRUE(created);
    registry_.emplace(std::move(*created));
    provider::PublicSearchSettings settings;
    settings.duckduckgo = ddg::loopback_settings(server_, lookups_);
    ASSERT_TRUE(register_web_capabilities(
        *registry_,
        std::make_shared<const visible_browser::VisibleBrowserManager>(),
        std::nullopt, settings));
  }

  direct::ExecutionResult run(const Call &call) {
    routing::TurnExecutionContext context;
    context.decision = routing::testing::valid_decision();
    auto executed = registry_->execute(routing::testing::valid_snapshot(),
                                       context, call.effect, call.arguments);
    EXPECT_TRUE(executed.has_value()) << executed.error().message();
    return std::move(*executed);
  }

  test_support::TempDir folder_;
  test_support::LoopbackServer server_{
      test_support::LoopbackScheme::https_self_signed, 0, ddg::kProviderHosts};
  std::shared_ptr<std::atomic<int>> lookups_ =
      std::make_shared<std::atomic<int>>(0);
  std::optional<direct::DirectExecution> registry_;
};

TEST_F(WebJournal, ResearchReceiptVerifiesReadsBackAndReplaysWithoutSearching) {
  server_.serve_in_turn(
      "/lite/", {cards_page({{"https://museum.example/hours", "Museum hours",
                              "Open Monday to Friday."}}),
                 cards_page({{"https://guide.example/museum", "City guide",
                              "The museum opens daily."}}),
                 cards_page({{"https://museum.example/hours", "Museum hours",
                              "Open Monday to Friday."}})});
  const Call call = research_call(fixtures::research_plan(3), "key_research");

  const direct::ExecutionResult first = run(call);
  ASSERT_EQ(first.receipt.status, NativeReceiptStatus::success)
      << first.receipt.failure_code.value_or("") << ": "
      << first.receipt.failure_detail.value_or("");
  EXPECT_EQ(server_.request_count(), 3u);
  ASSERT_TRUE(first.native_result);
  auto output = foundation::read_json_value<planner::ResearchExecutionOutput>(
      *first.native_result);
  ASSERT_TRUE(output.has_value()) << output.error().message;
  EXPECT_EQ(foundation::write_json_value(*output), *first.native_result);
  EXPECT_EQ(output->evidence.size(), 3u);
  ASSERT_TRUE(first.receipt.postcondition_evidence);
  EXPECT_EQ(first.receipt.postcondition_evidence->at("verified"), true);
  EXPECT_EQ(first.receipt.evidence_digest,
            test_support::sha256sum(foundation::canonical_json_string(
                *first.receipt.postcondition_evidence)));

  // The same call, in a registry opened afresh over the journal, replays the
  // stored receipt.
  open_registry();
  const direct::ExecutionResult again = run(call);
  EXPECT_TRUE(again.replayed);
  EXPECT_EQ(again.receipt, first.receipt);
  EXPECT_EQ(server_.request_count(), 3u);
}

TEST_F(WebJournal, EffectOfAnotherPlanIsRefusedBeforeAnyRequest) {
  server_.serve("/lite/", cards_page(ddg::good_cards(1)));
  const Call call = research_call(fixtures::research_plan(3), "key_mismatch");
  const Call other = research_call(fixtures::research_plan(2), "key_mismatch");
  routing::TurnExecutionContext context;
  context.decision = routing::testing::valid_decision();
  auto executed = registry_->execute(routing::testing::valid_snapshot(),
                                     context, other.effect, call.arguments);
  ASSERT_FALSE(executed.has_value());
  EXPECT_EQ(executed.error().message(),
            "resolved arguments do not match the effect argument digest");
  EXPECT_EQ(server_.connection_count(), 0u);
}

TEST_F(WebJournal, ThirdDomainInTheSecondQueryFailsTheRun) {
  server_.serve_in_turn(
      "/lite/",
      {cards_page({{"https://alpha.example/a", "A", "Alpha page text."},
                   {"https://beta.example/b", "B", "Beta page text."}}),
       cards_page({{"https://gamma.example/c", "C", "Gamma page text."}})});
  const direct::ExecutionResult result =
      run(research_call(fixtures::research_plan(2, 2), "key_domains"));
  EXPECT_EQ(result.receipt.status, NativeReceiptStatus::failed);
  EXPECT_EQ(result.receipt.failure_code,
            "public_research_domain_capacity_exceeded");
  EXPECT_NE(
      result.receipt.failure_detail.value_or("").find(
          R"("queryTerminalLedger":[{"queryId":"q1","terminalStatus":"completed_with_evidence")"),
      std::string::npos)
      << result.receipt.failure_detail.value_or("");
  EXPECT_EQ(server_.request_count(), 2u);
}

TEST_F(WebJournal, RetrievalUnderAirGapModeMakesNoRequest) {
  server_.serve("/lite/", cards_page(ddg::good_cards(3)));
  auto arguments = public_retrieval_arguments("museum hours", std::nullopt);
  ASSERT_TRUE(arguments.has_value());
  auto effect =
      public_retrieval_effect(*arguments, "turn_1", "action_air", "key_air");
  ASSERT_TRUE(effect.has_value());
  network::airgap::activate();
  const direct::ExecutionResult result = run({*arguments, *effect});
  network::airgap::deactivate();
  EXPECT_EQ(result.receipt.status, NativeReceiptStatus::failed);
  EXPECT_EQ(result.receipt.failure_code, "air_gap_mode_active");
  EXPECT_EQ(server_.connection_count(), 0u);
}

} // namespace
} // namespace vask::execution::web::runtime
