#include "execution/direct/receipt_builder.hpp"

#include <gtest/gtest.h>

#include "execution/direct/direct_fixture.hpp"

namespace vask::execution::direct {
namespace {

using namespace testing;

// The provider is named only for a cloud route with exactly one provider available.
TEST(ReceiptBuilderTest, ContentProviderIsTheSoleAvailableOneOfACloudTurn) {
  const struct {
    routing::ReasoningRoute route;
    std::map<std::string, bool> providers;
    std::optional<std::string> expected;
  } cases[] = {
      {routing::ReasoningRoute::cloud, {{"a", false}, {"b", true}}, "b"},
      {routing::ReasoningRoute::cloud, {{"a", true}, {"b", true}}, std::nullopt},
      {routing::ReasoningRoute::cloud, {{"a", false}}, std::nullopt},
      {routing::ReasoningRoute::local, {{"b", true}}, std::nullopt},
  };
  for (const auto& c : cases) {
    NoteCall call = note_call();
    call.snapshot.provider_availability = c.providers;
    call.context.decision.reasoning_route = c.route;
    receipts::NativeReceipt receipt =
        build_receipt(call.snapshot, call.context.decision, std::string("content-model"),
                      note_descriptor(), call.effect, ReceiptParts{});
    EXPECT_EQ(receipt.content_model_provider_id, c.expected);
    EXPECT_EQ(receipt.reasoning_route, c.route);
    EXPECT_EQ(receipt.content_model_id, "content-model");
  }
}

TEST(ReceiptBuilderTest, SummariesFollowTheEffectsOrderAndMayBeEmpty) {
  NoteCall call = note_call();
  call.effect.canonical_resources = {{"note", "n-2", "digest"}, {"folder", "f-1", std::nullopt}};
  call.effect.destinations = {{"app", "notes"}};
  receipts::NativeReceipt receipt = build_receipt(call.snapshot, call.context.decision,
                                                  std::nullopt, note_descriptor(), call.effect, {});
  EXPECT_EQ(receipt.resolved_resource_summary,
            (std::vector<std::string>{"note:n-2", "folder:f-1"}));
  EXPECT_EQ(receipt.destination_summary, std::vector<std::string>{"app:notes"});

  call.effect.canonical_resources.clear();
  call.effect.destinations.clear();
  receipt = build_receipt(call.snapshot, call.context.decision, std::nullopt, note_descriptor(),
                          call.effect, {});
  EXPECT_TRUE(receipt.resolved_resource_summary.empty());
  EXPECT_TRUE(receipt.destination_summary.empty());
  EXPECT_NE(receipts::write_receipt_compact(receipt).find(
                R"("resolvedResourceSummary":[],"destinationSummary":[])"),
            std::string::npos);
}

}  // namespace
}  // namespace vask::execution::direct
