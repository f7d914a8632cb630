#include "execution/web/planner/evidence_coverage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/clock.hpp"
#include "support/public_evidence_fixture.hpp"

namespace vask::execution::web::planner {
namespace {

using std::chrono::year_month_day;
using namespace std::chrono_literals;

constexpr std::int64_t kDayMillis = 86400000;
constexpr std::int64_t kMarch10_2024 = 1710028800000;  // 2024-03-10T00:00:00Z

ResearchEvidenceRecord record(const std::string& url, const std::string& text,
                              std::optional<std::string> timestamp = "2024-03-05",
                              const std::string& query_id = "q1",
                              std::uint64_t retrieved_at = test_support::kEvidenceRetrievedAt) {
  ResearchEvidenceRecord r;
  r.source = test_support::public_evidence(text, url, std::move(timestamp), retrieved_at);
  r.query_id = query_id;
  r.evidence_id = evidence_id(query_id, r.source.canonical_origin, r.source.text_digest);
  r.proposition_ids = {"p1"};
  return r;
}

ResearchProposition proposition(std::uint8_t domains, std::uint8_t records,
                                std::optional<std::string> as_of = "2024-03-10",
                                std::optional<std::uint16_t> max_age = 30) {
  ResearchProposition p;
  p.proposition_id = "p1";
  p.claim = "claim";
  p.required = true;
  p.freshness = {std::move(as_of), max_age};
  p.source_requirement = {domains, records};
  return p;
}

// `count` distinct words made of `stem` and a number.
std::string words(const std::string& stem, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += stem + std::to_string(i) + " ";
  return text;
}

EvidenceCoverage cover(const ResearchProposition& p, const std::vector<ResearchEvidenceRecord>& e) {
  const foundation::ManualClock clock(kMarch10_2024);
  return coverage_matrix({p}, e, clock).at(0);
}

TEST(SourceTimestampDate, ReadsDatesAndCheckedTimes) {
  const struct {
    const char* text;
    bool read;
  } cases[] = {
      {"2024-03-01", true},
      {" 2024-03-01\t", true},
      {"2024-03-01T23:59:60Z", true},
      {"2024-03-01 10:30+02:00", true},
      {"2024-03-01T10:30:15.250-05:30", true},
      {"2024-03-01T24:00Z", false},
      {"2024-03-01T10:60Z", false},
      {"2024-03-01T10", false},
      {"2024-03-01T1", false},
      {"2024-03-01T10:30:61", false},
      {"2024-03-01T10:30:15.", false},
      {"2024-03-01T10:30+24:00", false},
      {"2024-03-01X10:30", false},
      {"2024-02-30", false},
  };
  for (const auto& c : cases) {
    const auto date = source_timestamp_date(c.text);
    EXPECT_EQ(date.has_value(), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(*date, year_month_day(2024y / 3 / 1)) << c.text;
    }
  }
}

TEST(Freshness, CountsBackFromTheAsOfDate) {
  const year_month_day as_of = 2024y / 3 / 10;
  const struct {
    std::optional<std::string> timestamp;
    std::optional<std::uint16_t> max_age;
    bool fresh;
  } cases[] = {
      {"2024-03-01", 9, true},   {"2024-02-29", 9, false},    {"2024-03-11", 9, false},
      {"2024-03-10", 0, true},   {"1900-01-01", {}, true},    {"2024-03-11", {}, false},
      {std::nullopt, {}, false}, {"2024-03-01T1", {}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_fresh(c.timestamp, as_of, c.max_age), c.fresh) << c.timestamp.value_or("none");
  }
}

TEST(CoverageMatrix, IndependenceTable) {
  const std::string ten_pairs = words("a", 11);
  const struct {
    const char* name;
    std::vector<ResearchEvidenceRecord> evidence;
    std::size_t evidence_ids;
    std::vector<std::string> origins;
  } cases[] = {
      {"subdomains of one site count once, the first origin listed",
       {record("https://b.example.com/x", "beta text"), record("https://a.example.com/y", "alpha")},
       2,
       {"https://a.example.com"}},
      {"two origins on one site, a port apart",
       {record("https://example.com:8443/x", "one"), record("https://example.com/y", "two")},
       2,
       {"https://example.com"}},
      {"equal texts on two sites are one source",
       {record("https://one.test/x", "the same words"),
        record("https://two.test/y", "the same words")},
       2,
       {"https://one.test"}},
      {"7 of 10 shared pairs make a syndicated copy",
       {record("https://one.test/x", ten_pairs),
        record("https://two.test/y", words("a", 8) + words("b", 13))},
       2,
       {"https://one.test"}},
      {"6 of 10 shared pairs do not",
       {record("https://one.test/x", ten_pairs),
        record("https://two.test/y", words("a", 7) + words("b", 14))},
       2,
       {"https://one.test", "https://two.test"}},
      {"fingerprints of 3 pairs never overlap enough",
       {record("https://one.test/x", "alpha beta gamma delta"),
        record("https://two.test/y", "alpha beta gamma delta.")},
       2,
       {"https://one.test", "https://two.test"}},
      {"one source found by two queries counts once",
       {record("https://one.test/x", "text", "2024-03-05", "q1"),
        record("https://one.test/x", "text", "2024-03-05", "q2")},
       1,
       {"https://one.test"}},
      {"undated and unreadably dated sources count for nothing",
       {record("https://one.test/x", "one", std::nullopt),
        record("https://two.test/x", "two", "2024-03-05T1"),
        record("https://three.test/x", "three", "2024-01-01")},
       0,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EvidenceCoverage coverage = cover(proposition(2, 2), c.evidence);
    EXPECT_EQ(coverage.evidence_ids.size(), c.evidence_ids);
    EXPECT_TRUE(std::ranges::is_sorted(coverage.evidence_ids));
    EXPECT_EQ(coverage.independent_origins, c.origins);
    EXPECT_EQ(coverage.freshness_met, c.evidence_ids > 0);
    EXPECT_EQ(coverage.covered, c.evidence_ids >= 2 && c.origins.size() >= 2);
  }
}

TEST(CoverageMatrix, FillsOneEntryPerPropositionInOrder) {
  ResearchProposition listed = proposition(1, 1);
  listed.required = false;
  ResearchProposition unlisted = proposition(0, 0);
  unlisted.proposition_id = "p0";
  const foundation::ManualClock clock(kMarch10_2024);
  const auto matrix =
      coverage_matrix({listed, unlisted}, {record("https://one.test/x", "text")}, clock);
  ASSERT_EQ(matrix.size(), 2u);
  const ResearchEvidenceRecord only = record("https://one.test/x", "text");
  EXPECT_EQ(
      matrix[0],
      (EvidenceCoverage{"p1", false, {only.evidence_id}, {"https://one.test"}, 1, 1, true, true}));
  // No fresh evidence is never covered, even with both minimums 0.
  EXPECT_EQ(matrix[1], (EvidenceCoverage{"p0", true, {}, {}, 0, 0, false, false}));
}

// Without an as-of date, freshness counts back from the newest retrieval in the evidence, so the
// same evidence gives the same coverage whenever it is computed.
TEST(CoverageMatrix, WithoutAsOfDateTheEvidenceFixesTheReferenceDate) {
  const std::uint64_t march1 = test_support::kEvidenceRetrievedAt;
  const std::vector<ResearchEvidenceRecord> evidence = {
      record("https://one.test/x", "old", "2024-02-01", "q1", march1 - 20 * kDayMillis),
      record("https://two.test/x", "new", "2024-02-20", "q1", march1)};
  const ResearchProposition p = proposition(2, 2, std::nullopt, 30);

  for (const std::int64_t later : {std::int64_t{0}, kDayMillis, 366 * kDayMillis}) {
    SCOPED_TRACE(later);
    const foundation::ManualClock clock(static_cast<std::int64_t>(march1) + later);
    const EvidenceCoverage coverage = coverage_matrix({p}, evidence, clock).at(0);
    EXPECT_TRUE(coverage.covered);
    EXPECT_EQ(coverage.independent_origins.size(), 2u);
  }
  EXPECT_EQ(coverage_reference_date(evidence, foundation::ManualClock(0)),
            year_month_day(2024y / 3 / 1));
  EXPECT_EQ(coverage_reference_date({}, foundation::ManualClock(kMarch10_2024)),
            year_month_day(2024y / 3 / 10));
}

}  // namespace
}  // namespace vask::execution::web::planner
