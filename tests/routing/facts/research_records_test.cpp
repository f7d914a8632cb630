#include "routing/facts/research_records.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fact_fixtures.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"

namespace vask::routing::facts {
namespace {

using enum TrustedFactErrorKind;
using fixtures::failure_of;
using Proposition = TrustedResearchProposition;
using Observation = TrustedResearchObservation;
using Outcome = std::optional<TrustedFactErrorKind>;
namespace observations = execution::web::observations;

std::string compact(const foundation::Json& json) { return foundation::write_compact_json(json); }

TEST(ResearchRecordsTest, PropositionRules) {
  const std::vector<std::tuple<std::string, std::function<void(Proposition&)>, Outcome>> cases = {
      {"valid", [](Proposition&) {}, std::nullopt},
      {"as-of date only",
       [](Proposition& p) {
         p.freshness_maximum_age_days.reset();
         p.freshness_as_of_date = std::string(32, 'd');
       },
       std::nullopt},
      {"no freshness", [](Proposition& p) { p.freshness_maximum_age_days.reset(); }, InvalidValue},
      {"age 0 beside a date",
       [](Proposition& p) {
         p.freshness_as_of_date = "2025-01-01";
         p.freshness_maximum_age_days = 0;
       },
       InvalidValue},
      {"as-of date of 33 bytes",
       [](Proposition& p) { p.freshness_as_of_date = std::string(33, 'd'); }, BoundsExceeded},
      {"bad plan id", [](Proposition& p) { p.plan_id = "plan 1"; }, InvalidIdentity},
      {"claim of 600 bytes", [](Proposition& p) { p.claim = std::string(600, 'c'); }, std::nullopt},
      {"claim of 601 bytes", [](Proposition& p) { p.claim = std::string(601, 'c'); },
       BoundsExceeded},
      {"blank claim", [](Proposition& p) { p.claim = "   "; }, InvalidValue},
      {"no domains", [](Proposition& p) { p.minimum_independent_domains = 0; }, InvalidValue},
      {"255 records", [](Proposition& p) { p.minimum_evidence_records = 255; }, std::nullopt},
      {"long geography", [](Proposition& p) { p.geography = std::string(161, 'g'); },
       BoundsExceeded},
      {"blank timeframe", [](Proposition& p) { p.timeframe = " "; }, InvalidValue},
      {"observed value", [](Proposition& p) { p.observed_value = TrustedResearchObservedValue{}; },
       InvalidValue},
      {"subject without dimension", [](Proposition& p) { p.subject_id = "cafe_nord"; },
       InvalidValue},
      {"subject and dimension",
       [](Proposition& p) {
         p.subject_id = "cafe_nord";
         p.dimension_id = "opening_hour";
       },
       std::nullopt},
      {"bad dimension",
       [](Proposition& p) {
         p.subject_id = "cafe_nord";
         p.dimension_id = "opening hour";
       },
       InvalidIdentity},
      {"fact refs descending",
       [](Proposition& p) {
         p.trusted_fact_refs = {"fact_b", "fact_a"};
       },
       NotCanonical},
      {"fact ref repeated",
       [](Proposition& p) {
         p.trusted_fact_refs = {"fact_a", "fact_a"};
       },
       NotCanonical},
      {"bad fact ref", [](Proposition& p) { p.trusted_fact_refs = {"fact a"}; }, InvalidIdentity},
  };
  for (const auto& [name, alter, expected] : cases) {
    Proposition proposition = fixtures::proposition();
    alter(proposition);
    EXPECT_EQ(failure_of(proposition.validate()), expected) << name;
  }
}

TEST(ResearchRecordsTest, ObservationRules) {
  using Resolved = TrustedResolvedResearchObservation;
  const auto second_resolution = [](Observation& o, const std::string& candidate) {
    Resolved resolved = o.resolved_observations[0];
    resolved.candidate_id = candidate;
    o.resolved_observations.push_back(resolved);
  };
  const std::vector<std::tuple<std::string, std::function<void(Observation&)>, Outcome>> cases = {
      {"valid", [](Observation&) {}, std::nullopt},
      {"bad query id", [](Observation& o) { o.query_id = "q 1"; }, InvalidIdentity},
      {"no propositions", [](Observation& o) { o.proposition_ids.clear(); }, InvalidValue},
      {"propositions descending",
       [](Observation& o) {
         o.proposition_ids = {"prop_2", "prop_1"};
       },
       NotCanonical},
      {"never retrieved", [](Observation& o) { o.retrieved_at_unix_ms = 0; }, InvalidValue},
      {"long timestamp", [](Observation& o) { o.source_timestamp = std::string(129, 't'); },
       BoundsExceeded},
      {"blank label", [](Observation& o) { o.citation_label = " "; }, InvalidValue},
      {"upper-case digest",
       [](Observation& o) {
         for (char& c : o.text_digest) c = static_cast<char>(std::toupper(c));
       },
       InvalidDigest},
      {"http citation", [](Observation& o) { o.citation_url = "http://example.com/cafe"; },
       InvalidValue},
      {"upper-case origin scheme",
       [](Observation& o) { o.canonical_origin = "HTTPS://example.com"; }, InvalidValue},
      {"digest of other text", [](Observation& o) { o.text_digest = fixtures::digest_of('f'); },
       InvalidValue},
      {"resolution schema 2", [](Observation& o) { o.resolved_observations[0].schema_version = 2; },
       InvalidValue},
      {"resolution for another proposition",
       [](Observation& o) { o.resolved_observations[0].proposition_id = "prop_9"; }, InvalidValue},
      {"resolution with a bad candidate",
       [](Observation& o) { o.resolved_observations[0].candidate_id = "cafe nord"; }, InvalidValue},
      {"atom of other evidence",
       [](Observation& o) { o.resolved_observations[0].scalar_atom.evidence_id = "evidence_2"; },
       InvalidValue},
      {"atom of other text",
       [](Observation& o) {
         o.resolved_observations[0].scalar_atom.source_digest = fixtures::digest_of('f');
       },
       InvalidValue},
      {"same triple twice", [&](Observation& o) { second_resolution(o, "cafe_nord"); },
       InvalidValue},
      {"second candidate", [&](Observation& o) { second_resolution(o, "cafe_sud"); }, std::nullopt},
  };
  for (const auto& [name, alter, expected] : cases) {
    Observation observation = fixtures::observation();
    alter(observation);
    EXPECT_EQ(failure_of(observation.validate()), expected) << name;
  }
}

TEST(ResearchRecordsTest, ObservationJsonIsBoundedAtExactly24576BytesEscapesIncluded) {
  Observation observation = fixtures::observation();
  const auto size = [&] { return compact(foundation::write_json_value(observation)).size(); };
  const auto set_text = [&](std::string text) {
    observation.observed_text = std::move(text);
    observation.text_digest = foundation::sha256_hex(observation.observed_text);
    observation.resolved_observations.clear();
  };
  set_text("");
  const std::size_t room = 24576 - size();
  // A quotation mark is written as two bytes, so the text is far below its own 24,576 bytes.
  set_text(std::string(room / 2, '"') + std::string(room % 2, 'x'));
  ASSERT_EQ(size(), 24576u);
  EXPECT_EQ(failure_of(observation.validate()), std::nullopt);
  set_text(observation.observed_text + "x");
  EXPECT_EQ(failure_of(observation.validate()), BoundsExceeded);
}

TEST(ResearchRecordsTest, ObservationWritesEveryKeyAndReadsBackTheSameBytes) {
  Observation observation = fixtures::observation();
  observation.resolved_observations.clear();
  const std::string text = compact(foundation::write_json_value(observation));
  EXPECT_EQ(text, R"({"planId":"plan_1","propositionIds":["prop_1"],"queryId":"query_1",)"
                  R"("evidenceId":"evidence_1","observedText":"Doors open at 7am every day.",)"
                  R"("sourceTimestamp":null,"retrievedAtUnixMs":1700000000000,)"
                  R"("citationLabel":"Cafe Nord","citationUrl":"https://example.com/cafe",)"
                  R"("canonicalOrigin":"https://example.com","textDigest":")" +
                      observation.text_digest + R"(","resolvedObservations":[]})");

  foundation::Json without_defaults = foundation::write_json_value(observation);
  without_defaults.erase("resolvedObservations");
  without_defaults.erase("sourceTimestamp");
  const auto read = foundation::read_json_value<Observation>(without_defaults);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(compact(foundation::write_json_value(*read)), text);

  const Observation full = fixtures::observation();
  const std::string full_text = compact(foundation::write_json_value(full));
  const auto json = foundation::read_json(full_text);
  ASSERT_TRUE(json);
  const auto full_read = foundation::read_json_value<Observation>(*json);
  ASSERT_TRUE(full_read) << full_read.error().message;
  EXPECT_EQ(*full_read, full);
  EXPECT_EQ(compact(foundation::write_json_value(*full_read)), full_text);
}

TEST(ResearchRecordsTest, ScalarAtomWritesAllSixteenKeysWithTheLocatorKindFirst) {
  const observations::ResearchScalarAtom atom = fixtures::scalar_atom("evidence_1", "ab");
  EXPECT_EQ(compact(foundation::write_json_value(atom)),
            R"({"schemaVersion":1,"canonicalEvidenceSchemaVersion":1,)"
            R"("evidenceNormalizationVersion":1,"scalarParserVersion":1,"atomId":"scalar_atom_)" +
                fixtures::digest_of('e') +
                R"(","evidenceId":"evidence_1","canonicalSource":{"canonicalUrl":)"
                R"("https://example.com/cafe","canonicalOrigin":"https://example.com",)"
                R"("destinationBinding":")" +
                foundation::sha256_hex("https://example.com/cafe") +
                R"("},"sourceDigest":"ab","locator":{"kind":"text_span","start_byte":14,)"
                R"("end_byte":16},"syntax":"decimal","value":"7","scale":null,"unit":null,)"
                R"("provider":null,"retrievedAtUnixMs":1700000000000,"sourceTimestamp":null})");
}

TEST(ResearchRecordsTest, ReadersRefuseUnknownKeysAtEveryDepth) {
  const foundation::Json written = foundation::write_json_value(fixtures::observation());
  const std::vector<std::function<void(foundation::Json&)>> alterations = {
      [](foundation::Json& j) { j["note"] = 1; },
      [](foundation::Json& j) { j["resolvedObservations"][0]["note"] = 1; },
      [](foundation::Json& j) { j["resolvedObservations"][0]["scalarAtom"]["note"] = 1; },
      [](foundation::Json& j) {
        j["resolvedObservations"][0]["scalarAtom"]["locator"]["startByte"] = 1;
      },
      [](foundation::Json& j) {
        j["resolvedObservations"][0]["scalarAtom"]["locator"]["kind"] = "text-span";
      },
      [](foundation::Json& j) {
        j["resolvedObservations"][0]["scalarAtom"]["locator"].erase("kind");
      },
      [](foundation::Json& j) {
        j["resolvedObservations"][0]["scalarAtom"]["locator"]["end_byte"] = 4294967296;
      },
      [](foundation::Json& j) { j["resolvedObservations"][0]["scalarAtom"]["syntax"] = "Decimal"; },
      [](foundation::Json& j) {
        j["resolvedObservations"][0]["scalarAtom"]["provider"] = {{"providerId", "p"}};
      },
      [](foundation::Json& j) { j["propositionIds"] = nullptr; },
  };
  for (std::size_t i = 0; i < alterations.size(); ++i) {
    foundation::Json altered = written;
    alterations[i](altered);
    EXPECT_FALSE(foundation::read_json_value<Observation>(altered)) << "alteration " << i;
  }

  foundation::Json proposition = foundation::write_json_value(fixtures::proposition());
  proposition["observedValue"] = {
      {"value", "4.5"}, {"scale", "5"}, {"provider", "p"}, {"higherIsBetter", true}, {"stars", 3}};
  EXPECT_FALSE(foundation::read_json_value<Proposition>(proposition));
  proposition["minimumIndependentDomains"] = 256;
  proposition["observedValue"] = nullptr;
  EXPECT_FALSE(foundation::read_json_value<Proposition>(proposition));
}

}  // namespace
}  // namespace vask::routing::facts
