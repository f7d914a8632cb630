#include "execution/web/planner/research_evidence.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "execution/web/observations/scalar_atom_derivation.hpp"
#include "execution/web/planner/origin_identity.hpp"
#include "foundation/json_reader.hpp"
#include "support/public_evidence_fixture.hpp"

namespace vask::execution::web::planner {
namespace {

using test_support::public_evidence;

ResearchQuery query(const char* id) { return {id, "cafe prices lyon", {"p2", "p1"}}; }

TEST(EvidenceId, HashesTheThreeTextsSeparatedByNul) {
  // Expected values: printf 'a\0b\0c' | sha256sum, first 24 digits.
  EXPECT_EQ(evidence_id("a", "b", "c"), "evidence_8badde10c760e9b702defb4b");
  EXPECT_EQ(evidence_id("a", "", "bc"), "evidence_71329c10b1d4148d7d26bf42");
  EXPECT_EQ(evidence_id("", "", "").size(), 33u);
}

TEST(TryEvidenceRecord, BindsTheSourceToTheQueryWithItsAtoms) {
  const auto source = public_evidence("Espresso costs EUR 2.50 in 3 cafes.");
  const auto record = try_evidence_record(query("q1"), source);
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->evidence_id, evidence_id("q1", source.canonical_origin, source.text_digest));
  EXPECT_EQ(record->query_id, "q1");
  EXPECT_EQ(record->proposition_ids, (std::vector<std::string>{"p2", "p1"}));
  EXPECT_EQ(record->source, source);
  EXPECT_EQ(record->scalar_atoms.size(), 2u);
  EXPECT_TRUE(observations::verify_research_scalar_atoms(record->evidence_id, record->source,
                                                         record->scalar_atoms)
                  .has_value());
}

TEST(TryEvidenceRecord, PassesTheAtomErrorOn) {
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen += std::to_string(i) + " ";
  const auto record = try_evidence_record(query("q1"), public_evidence(seventeen));
  ASSERT_FALSE(record.has_value());
  EXPECT_EQ(record.error(), observations::ResearchScalarAtomError::AtomCountBoundExceeded);
}

TEST(UniqueSources, KeepsTheFirstSourceOfEachOriginAndText) {
  const auto a =
      *try_evidence_record(query("q1"), public_evidence("Same text", "https://example.com/a"));
  const auto b =
      *try_evidence_record(query("q1"), public_evidence("Same text", "https://example.com/b"));
  const auto c =
      *try_evidence_record(query("q2"), public_evidence("Same text", "https://example.com/a"));
  const auto d =
      *try_evidence_record(query("q1"), public_evidence("Other", "https://example.com/a"));
  EXPECT_EQ(a.evidence_id, b.evidence_id);  // the URL takes no part
  EXPECT_NE(a.evidence_id, c.evidence_id);  // the query does
  const auto sources = unique_sources({a, b, c, d});
  ASSERT_EQ(sources.size(), 2u);
  EXPECT_EQ(sources[0], a.source);
  EXPECT_EQ(sources[1], d.source);
}

TEST(ResearchCitation, RepeatsTheRecordsReferences) {
  const auto record = *try_evidence_record(query("q1"), public_evidence("Text"));
  const auto citations = citations_of({record});
  ASSERT_EQ(citations.size(), 1u);
  EXPECT_EQ(citations[0],
            (ResearchCitation{record.evidence_id, record.proposition_ids, record.source.title,
                              record.source.canonical_url, record.source.canonical_origin,
                              record.source.text_digest}));
}

TEST(ResearchEvidenceRecordJson, RoundTripsAndReadsStrictly) {
  const auto record = *try_evidence_record(query("q1"), public_evidence("Costs $4 today"));
  const foundation::Json json = foundation::write_json_value(record);
  EXPECT_EQ(foundation::read_json_value<ResearchEvidenceRecord>(json), record);

  foundation::Json unknown = json;
  unknown["extra"] = 1;
  EXPECT_FALSE(foundation::read_json_value<ResearchEvidenceRecord>(unknown).has_value());
  foundation::Json missing = json;
  missing.erase("scalarAtoms");
  EXPECT_FALSE(foundation::read_json_value<ResearchEvidenceRecord>(missing).has_value());
}

TEST(NormalizedOriginIdentity, ReducesHostsToTheirSite) {
  const struct {
    const char* input;
    const char* identity;
  } cases[] = {
      {"https://News.Example.co.uk./x", "example.co.uk"},
      {"https://a.b.example.com", "example.com"},
      {"https://shop.example.io", "example.io"},
      {"https://portal.gov.uk", "portal.gov.uk"},
      {"https://gov.uk", "gov.uk"},
      {"https://localhost:8443", "localhost"},
      {"https://[2001:DB8::1]/", "2001:db8::1"},
      {"https://192.168.0.1:8080", "192.168.0.1"},
      {"Example.COM/", "example.com"},
      {"  Example.COM//  ", "example.com"},
      {"urn:Example:Item/", "urn:example:item"},
      {"https://example.com:8443", "example.com"},
      {"http://www.example.com", "example.com"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalized_origin_identity(c.input), c.identity) << c.input;
  }
}

TEST(SyndicationFingerprint, PairsConsecutiveLowerCasedWords) {
  using Set = std::set<std::string>;
  using namespace std::string_literals;
  EXPECT_EQ(syndication_fingerprint("The cat, the CAT!"), (Set{"cat\0the"s, "the\0cat"s}));
  EXPECT_EQ(syndication_fingerprint("  word  "), Set{});
  EXPECT_EQ(syndication_fingerprint("DİŞ Ev"), (Set{"di\xCC\x87\xC5\x9F\0ev"s}));
  EXPECT_EQ(syndication_fingerprint("Ⅻ Straße"), (Set{"\xE2\x85\xBB\0stra\xC3\x9F"s
                                                      "e"}));

  std::string long_text;
  for (int i = 0; i < 100; ++i) long_text += "w" + std::to_string(i) + " ";
  const Set fingerprint = syndication_fingerprint(long_text);
  EXPECT_EQ(fingerprint.size(), 95u);
  EXPECT_TRUE(fingerprint.contains("w94\0w95"s));
  EXPECT_FALSE(fingerprint.contains("w95\0w96"s));
}

}  // namespace
}  // namespace vask::execution::web::planner
