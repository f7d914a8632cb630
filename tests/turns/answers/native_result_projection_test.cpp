#include "turns/answers/native_result_projection.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/postconditions/postcondition_fixture.hpp"
#include "routing/routing_fixtures.hpp"
#include "turns/answers/verifiable_receipt_fixture.hpp"

namespace vask::turns::answers {
namespace {

namespace postconditions = execution::postconditions::test;
using execution::receipts::NativeReceipt;
using execution::receipts::NativeReceiptStatus;
using foundation::Json;
using testing::verifiable_receipt;

NativeReceipt projection_receipt(std::string capability, std::optional<Json> result,
                         NativeReceiptStatus status = NativeReceiptStatus::success) {
  NativeReceipt receipt;
  receipt.receipt_id = "r-" + capability;
  receipt.capability_id = std::move(capability);
  receipt.status = status;
  receipt.native_result = std::move(result);
  return receipt;
}

Json public_source(std::string origin, std::string digest, std::string url) {
  return {{"title", "T"},
          {"canonicalUrl", std::move(url)},
          {"canonicalOrigin", std::move(origin)},
          {"destinationBinding", "b"},
          {"text", "page"},
          {"textDigest", std::move(digest)},
          {"retrievedBytes", 4},
          {"retrievedAtUnixMs", 1}};
}

Json browser_session(std::uint64_t generation, std::string url) {
  return {{"canonicalUrl", std::move(url)}, {"canonicalOrigin", "https://a.example"},
          {"destinationBinding", "b"}, {"navigationGeneration", generation},
          {"originTurnId", "turn-1"}};
}

TEST(ProjectNativeResults, GathersDistinctSourcesAndTheLastSessionOfOneGeneration) {
  const std::vector<NativeReceipt> receipts = {
      projection_receipt("web.public.retrieve",
                 Json{{"sources",
                       {public_source("https://a", "d1", "https://a/1"),
                        public_source("https://a", "", "https://a/2")}}}),
      projection_receipt("web.public.research",
                 Json{{"sources",
                       {public_source("https://a", "d1", "https://a/other"),
                        public_source("https://a", "", "https://a/2"),
                        public_source("https://a", "", "https://a/3")}}}),
      projection_receipt("web.public.research", Json{{"sources", Json::array()}}),
      projection_receipt("browser.visible.navigate", browser_session(2, "https://a.example/one")),
      projection_receipt("browser.visible.navigate", browser_session(2, "https://a.example/two")),
      // Not successful: neither its missing sources nor its generation count.
      projection_receipt("web.public.retrieve", Json::object(), NativeReceiptStatus::partial),
      projection_receipt("browser.visible.navigate", browser_session(9, "x"),
                         NativeReceiptStatus::failed),
  };
  const auto projected = project_native_results(receipts, "turn-1");
  ASSERT_TRUE(projected) << projected.error().diagnostic;
  ASSERT_EQ(projected->public_sources.size(), 3u);
  EXPECT_EQ(projected->public_sources[0].canonical_url, "https://a/1");
  EXPECT_EQ(projected->public_sources[1].canonical_url, "https://a/2");
  EXPECT_EQ(projected->public_sources[2].canonical_url, "https://a/3");
  EXPECT_EQ(projected->visible_browser_session->canonical_url, "https://a.example/two");
}

TEST(ProjectNativeResults, RefusesContradictoryOrMissingEvidence) {
  struct Case {
    std::vector<NativeReceipt> receipts;
    const char* code;
  };
  const Case cases[] = {
      {{projection_receipt("web.public.research", Json{{"evidence", Json::array()}})},
       "turn_public_source_evidence_missing"},
      {{projection_receipt("web.public.retrieve", Json{{"sources", {{{"title", "T"}}}}})},
       "turn_public_source_evidence_invalid"},
      {{projection_receipt("web.public.retrieve", Json{{"sources", "none"}})},
       "turn_public_source_evidence_invalid"},
      {{projection_receipt("browser.visible.navigate", Json{{"canonicalUrl", 5}})},
       "turn_visible_browser_evidence_invalid"},
      {{projection_receipt("browser.visible.navigate", browser_session(1, "a")),
        projection_receipt("browser.visible.navigate", browser_session(2, "b"))},
       "turn_visible_browser_generation_conflict"},
  };
  for (const Case& c : cases) {
    const auto projected = project_native_results(c.receipts, "turn-7");
    ASSERT_FALSE(projected) << c.code;
    EXPECT_EQ(projected.error().code, c.code);
    EXPECT_EQ(projected.error().stage, "projection");
    EXPECT_EQ(projected.error().turn_id, "turn-7");
  }
}

// Indexes every receipt it is given, refusing those named in `refused`.
class RecordingArtifactIndex final : public VerifiedArtifactIndex {
 public:
  std::expected<void, data::NativeDataError> project_verified_artifact_bound(
      const NativeReceipt& receipt, std::string_view chat_session_id) override {
    indexed.push_back(receipt.receipt_id + "@" + std::string(chat_session_id));
    if (receipt.receipt_id == refused) {
      return std::unexpected(data::NativeDataError::make("data_invalid_field", "not proven"));
    }
    return {};
  }
  std::vector<std::string> indexed;
  std::string refused;
};

TEST(RecordAndProjectVerifiedEffects, RecordsEveryVerifiedReceiptAndReportsTheFirstFailure) {
  const routing::CapabilityManifest manifest =
      routing::testing::manifest_with({std::string(postconditions::kCapabilityId)});
  foundation::GuardedMutex<CompletedEffectSetV1> effects;
  RecordingArtifactIndex artifacts;
  artifacts.refused = "second";
  NativeReceipt unverified = verifiable_receipt("unverified");
  unverified.expectation_digest.reset();
  const std::vector<NativeReceipt> receipts = {
      projection_receipt("unknown.capability", Json::object()), verifiable_receipt("first"),
      unverified, verifiable_receipt("second"),
      projection_receipt("unknown.capability", Json::object(), NativeReceiptStatus::failed)};

  const auto outcome =
      record_and_project_verified_effects(artifacts, "chat-1", "turn-1", manifest, effects,
                                          receipts);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_completed_effect_descriptor_missing");
  EXPECT_EQ(outcome.error().stage, "effect_delivery");
  EXPECT_EQ((**effects.lock()).effects.size(), 2u);
  EXPECT_EQ(artifacts.indexed, (std::vector<std::string>{"first@chat-1", "second@chat-1"}));

  // Alone, the refused artifact reports the store's own code at its stage.
  const std::vector<NativeReceipt> just_second = {verifiable_receipt("second")};
  const auto store_failure = record_and_project_verified_effects(
      artifacts, "chat-1", "turn-1", manifest, effects, just_second);
  ASSERT_FALSE(store_failure);
  EXPECT_EQ(store_failure.error().code, "data_invalid_field");
  EXPECT_EQ(store_failure.error().stage, "artifact_projection");
}

TEST(RecordAndProjectVerifiedEffects, BrokenLockDoesNothing) {
  const routing::CapabilityManifest manifest =
      routing::testing::manifest_with({std::string(postconditions::kCapabilityId)});
  foundation::GuardedMutex<CompletedEffectSetV1> effects;
  try {
    auto guard = effects.lock();
    throw std::runtime_error("update failed half-way");
  } catch (const std::runtime_error&) {
  }
  RecordingArtifactIndex artifacts;
  const std::vector<NativeReceipt> receipts = {verifiable_receipt("first")};
  const auto outcome = record_and_project_verified_effects(artifacts, "chat-1", "turn-1",
                                                           manifest, effects, receipts);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error().code, "turn_runtime_unavailable");
  EXPECT_EQ(outcome.error().diagnostic, "completed_effects runtime lock is unavailable");
  EXPECT_TRUE(artifacts.indexed.empty());
}

}  // namespace
}  // namespace vask::turns::answers
