#include "turns/completed_effects.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "execution/postconditions/postcondition_fixture.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::turns {
namespace {

namespace fixture = execution::postconditions::test;
using execution::receipts::NativeReceipt;
using execution::receipts::NativeReceiptStatus;
using foundation::Json;

constexpr const char* kKey = "capabilities.system.runtime_status.complete";
constexpr const char* kNotBound =
    "completed effect receipt is not bound to the capability manifest";
constexpr const char* kArtifact = "completed effect artifact digest is invalid";

// SHA-256 of "effect", "decision", "other effect", "/tmp/a.txt" and "x" (sha256sum).
constexpr const char* kEffectDigest =
    "dcb576426a17b7df13907007cb02a1f1dfc12fc6c69f603717abca59d03b888e";
constexpr const char* kDecisionDigest =
    "86ae35d58a6aa3b5742df94ef9d7162219f0106a911ae1954c1f0604aaec805d";
constexpr const char* kOtherEffectDigest =
    "21742463dc019a632e85cf14c4f4bd6a82cd446e9171c7859778bcea31cb80ab";
constexpr const char* kPathDigest =
    "bdb93d1f15ddf44eca5a6dd305e5de80ce83ea4b3b5e78a6f082cfa07174310d";
constexpr const char* kXDigest =
    "2d711642b726b04401627ca9fbac32f5c8530fb1903cc4db02258717921a4881";

routing::CapabilityDescriptor runtime_status() {
  return routing::testing::descriptor(std::string(fixture::kCapabilityId));
}

// A successful runtime-status receipt bound to runtime_status() with verified evidence.
NativeReceipt verified_receipt() {
  NativeReceipt receipt;
  receipt.receipt_id = "receipt-1";
  receipt.turn_id = "turn-1";
  receipt.execution_id = "exec-1";
  receipt.capability_id = fixture::kCapabilityId;
  receipt.native_executor_id = "system.runtime_status.native.v1";
  receipt.resource_resolver_id = "system.runtime_status.resolver.v1";
  receipt.effect_digest = kEffectDigest;
  receipt.decision_digest = kDecisionDigest;
  receipt.expectation_digest = fixture::kExpectationDigest;
  receipt.evidence_digest = fixture::kPassedEvidenceDigest;
  receipt.postcondition_evidence = fixture::evidence_of(true).value().to_json_value();
  receipt.native_result = Json{{"nativeIdentifier", 7},
                               {"canonicalPath", "/tmp/a.txt"},
                               {"identifier", "x"},
                               {"artifactId", "art_1"},
                               {"contentSha256", std::string(64, 'f')}};
  receipt.retry_state = "first_execution";
  receipt.router_model_id = "router";
  return receipt;
}

TEST(CompletedEffectsTest, RecordsTheEffectOfAVerifiedReceipt) {
  CompletedEffectSetV1 set;
  EXPECT_EQ(foundation::write_json_value(set),
            *foundation::read_json(R"({"schemaVersion":0,"effects":[]})"));
  auto recorded = set.record_verified_receipt(verified_receipt(), runtime_status(), kKey);
  ASSERT_TRUE(recorded) << recorded.error();
  const std::string expected =
      R"({"schemaVersion":1,"effects":[{"receiptId":"receipt-1",)"
      R"("capabilityId":"system.runtime_status",)"
      R"("localizationKey":"capabilities.system.runtime_status.complete",)"
      R"("effectDigest":")" + std::string(kEffectDigest) + R"(",)"
      R"("evidenceDigest":")" + std::string(fixture::kPassedEvidenceDigest) + R"(",)"
      R"("artifactId":"art_1","artifactSha256":")" + std::string(64, 'f') + R"(",)"
      R"("nativeIdentifierSha256":")" + kPathDigest + R"("}]})";
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(set)), expected);
}

TEST(CompletedEffectsTest, ArtifactAndIdentifierComeOnlyFromStrings) {
  struct Case {
    const char* name;
    std::function<void(NativeReceipt&)> change;
    std::optional<std::string> artifact_id;
    std::optional<std::string> artifact_sha256;
    std::optional<std::string> identifier_sha256;
  };
  const std::vector<Case> cases = {
      {"numeric content digest", [](auto& r) { (*r.native_result)["contentSha256"] = 5; },
       "art_1", std::nullopt, kPathDigest},
      {"identifier from the third key",
       [](auto& r) {
         r.native_result->erase("canonicalPath");
         r.native_result->erase("contentSha256");
       },
       "art_1", std::nullopt, kXDigest},
      {"no native result", [](auto& r) { r.native_result.reset(); }, std::nullopt, std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    NativeReceipt receipt = verified_receipt();
    c.change(receipt);
    CompletedEffectSetV1 set;
    auto recorded = set.record_verified_receipt(receipt, runtime_status(), kKey);
    ASSERT_TRUE(recorded) << c.name << ": " << recorded.error();
    EXPECT_EQ(set.effects.at(0).artifact_id, c.artifact_id) << c.name;
    EXPECT_EQ(set.effects.at(0).artifact_sha256, c.artifact_sha256) << c.name;
    EXPECT_EQ(set.effects.at(0).native_identifier_sha256, c.identifier_sha256) << c.name;
  }
}

TEST(CompletedEffectsTest, RefusalsLeaveTheSetUnchanged) {
  using Descriptor = routing::CapabilityDescriptor;
  struct Case {
    const char* name;
    std::function<void(NativeReceipt&, Descriptor&, std::string&)> change;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"descriptor without keys", [](auto&, auto& d, auto&) { d.localization_keys.clear(); },
       "capability system.runtime_status is missing localization_keys"},
      {"another key", [](auto&, auto&, auto& key) { key = "capabilities.other.complete"; },
       "completed effect localization is not bound to the capability manifest"},
      {"another capability", [](auto& r, auto&, auto&) { r.capability_id = "system.other"; },
       kNotBound},
      {"no executor, empty in the descriptor",
       [](auto& r, auto& d, auto&) {
         r.native_executor_id.reset();
         d.native_executor_id.clear();
       },
       kNotBound},
      {"another resolver",
       [](auto& r, auto&, auto&) { r.resource_resolver_id = "system.other.resolver.v1"; },
       kNotBound},
      {"no expectation digest", [](auto& r, auto&, auto&) { r.expectation_digest.reset(); },
       "completed effect expectation digest is missing"},
      {"partial status", [](auto& r, auto&, auto&) { r.status = NativeReceiptStatus::partial; },
       "receipt expectation binding is invalid"},
      {"evidence of other expectations",
       [](auto& r, auto&, auto&) { r.expectation_digest = kEffectDigest; },
       "receipt semantic postcondition did not pass"},
      {"no evidence", [](auto& r, auto&, auto&) { r.postcondition_evidence.reset(); },
       "receipt postcondition evidence is missing"},
      {"no evidence digest", [](auto& r, auto&, auto&) { r.evidence_digest.reset(); },
       "receipt evidence digest is invalid"},
      {"another verifier",
       [](auto&, auto& d, auto&) { d.postcondition_verifier_id = "system.other.postcondition.v1"; },
       "completed effect evidence is not bound to the manifest verifier"},
      {"upper-case content digest",
       [](auto& r, auto&, auto&) { (*r.native_result)["contentSha256"] = std::string(64, 'F'); },
       kArtifact},
      {"short content digest",
       [](auto& r, auto&, auto&) { (*r.native_result)["contentSha256"] = std::string(63, 'f'); },
       kArtifact},
      {"empty content digest",
       [](auto& r, auto&, auto&) { (*r.native_result)["contentSha256"] = ""; }, kArtifact},
  };
  NativeReceipt first = verified_receipt();
  first.receipt_id = "receipt-0";
  CompletedEffectSetV1 held;
  ASSERT_TRUE(held.record_verified_receipt(first, runtime_status(), kKey));
  for (const Case& c : cases) {
    NativeReceipt receipt = verified_receipt();
    Descriptor descriptor = runtime_status();
    std::string key = kKey;
    c.change(receipt, descriptor, key);
    CompletedEffectSetV1 set = held;
    auto recorded = set.record_verified_receipt(receipt, descriptor, key);
    ASSERT_FALSE(recorded) << c.name;
    EXPECT_EQ(recorded.error(), c.expected) << c.name;
    EXPECT_EQ(set, held) << c.name;
  }
}

TEST(CompletedEffectsTest, RecordingIsIdempotentPerReceiptId) {
  CompletedEffectSetV1 set;
  ASSERT_TRUE(set.record_verified_receipt(verified_receipt(), runtime_status(), kKey));
  const CompletedEffectSetV1 once = set;
  auto again = set.record_verified_receipt(verified_receipt(), runtime_status(), kKey);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(set, once);

  NativeReceipt changed = verified_receipt();
  changed.effect_digest = kOtherEffectDigest;
  auto conflict = set.record_verified_receipt(changed, runtime_status(), kKey);
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error(),
            "completed effect receipt identifier is already bound to different evidence");
  EXPECT_EQ(set, once);

  NativeReceipt second = verified_receipt();
  second.receipt_id = "receipt-2";
  ASSERT_TRUE(set.record_verified_receipt(second, runtime_status(), kKey));
  ASSERT_EQ(set.effects.size(), 2u);
  EXPECT_EQ(set.effects[0], once.effects[0]);
  EXPECT_EQ(set.effects[1].receipt_id, "receipt-2");
}

}  // namespace
}  // namespace vask::turns
