#include "routing/facts/public_result_evidence.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fact_fixtures.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;
using fixtures::failure_of;
using Evidence = TrustedPublicResultEvidence;
using Outcome = std::optional<TrustedFactErrorKind>;

TEST(PublicResultEvidenceTest, ValidationRulesApplyInOrder) {
  const std::vector<std::tuple<std::string, std::function<void(Evidence&)>, Outcome>> cases = {
      {"valid", [](Evidence&) {}, std::nullopt},
      {"brave", [](Evidence& e) { e.provider = "brave_search"; }, std::nullopt},
      {"schema 2 before a bad digest",
       [](Evidence& e) {
         e.schema_version = 2;
         e.content_digest = "x";
       },
       InvalidValue},
      {"never retrieved", [](Evidence& e) { e.retrieved_at_unix_ms = 0; }, InvalidValue},
      {"provider case", [](Evidence& e) { e.provider = "Brave_Search"; }, InvalidValue},
      {"provider spaces", [](Evidence& e) { e.provider = " duckduckgo_lite"; }, InvalidValue},
      {"other provider", [](Evidence& e) { e.provider = "bing"; }, InvalidValue},
      {"evidence id with a space", [](Evidence& e) { e.evidence_id = "evidence 1"; },
       InvalidIdentity},
      {"long result id", [](Evidence& e) { e.canonical_result_id = std::string(321, 'r'); },
       InvalidIdentity},
      {"upper-case digest", [](Evidence& e) { e.content_digest = std::string(64, 'C'); },
       InvalidDigest},
      {"bad result-set digest", [](Evidence& e) { e.selected_result_set_digest = "b"; },
       InvalidDigest},
      {"http URL", [](Evidence& e) { e.canonical_url = "http://example.com/"; }, InvalidValue},
      {"URL without host", [](Evidence& e) { e.canonical_url = "https:///"; }, InvalidValue},
      {"URL with user", [](Evidence& e) { e.canonical_url = "https://me@example.com/"; },
       InvalidValue},
      {"long URL",
       [](Evidence& e) { e.canonical_url = "https://example.com/" + std::string(2029, 'p'); },
       BoundsExceeded},
  };
  for (const auto& [name, alter, expected] : cases) {
    Evidence evidence = fixtures::result_evidence();
    alter(evidence);
    EXPECT_EQ(failure_of(validate_public_result_evidence(evidence)), expected) << name;
  }
}

TEST(PublicResultEvidenceTest, WritesEveryMemberInOrderAndReadsItBack) {
  const Evidence evidence = fixtures::result_evidence();
  const std::string text = foundation::write_compact_json(foundation::write_json_value(evidence));
  EXPECT_EQ(text,
            R"({"schemaVersion":1,"canonicalResultId":"result_1","evidenceId":"evidence:result_1",)"
            R"("canonicalUrl":"https://example.com/cafe","contentDigest":")" +
                fixtures::digest_of('c') +
                R"(","provider":"duckduckgo_lite","retrievedAtUnixMs":1700000000000,)"
                R"("nativeEffectId":"effect_1","exactQueryDigest":")" +
                fixtures::digest_of('d') + R"(","selectedResultSetDigest":")" +
                fixtures::digest_of('b') + R"("})");
  const auto json = foundation::read_json(text);
  ASSERT_TRUE(json);
  EXPECT_EQ(foundation::read_json_value<Evidence>(*json), evidence);
}

TEST(PublicResultEvidenceTest, ReaderRefusesAMissingExtraOrRepeatedMember) {
  foundation::Json written = foundation::write_json_value(fixtures::result_evidence());
  foundation::Json missing = written;
  missing.erase("selectedResultSetDigest");
  foundation::Json extra = written;
  extra["note"] = "x";
  EXPECT_FALSE(foundation::read_json_value<Evidence>(missing));
  EXPECT_FALSE(foundation::read_json_value<Evidence>(extra));

  std::string repeated = foundation::write_compact_json(written);
  repeated.insert(1, R"("provider":"brave_search",)");
  EXPECT_FALSE(foundation::read_json(repeated));
}

}  // namespace
}  // namespace vask::routing::facts
