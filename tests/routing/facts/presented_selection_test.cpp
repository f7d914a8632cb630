#include "routing/facts/presented_selection.hpp"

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
using Selection = TrustedPresentedSelection;
using Authority = TrustedSelectionEvidenceAuthority;
using Outcome = std::optional<TrustedFactErrorKind>;

// Three options requested; `presented` of them shown.
Selection partial_selection(int presented) {
  Selection selection = fixtures::compact_selection(presented);
  selection.requested_count = 3;
  selection.requested_count_satisfied = presented >= 3;
  selection.option_count_coverage = presented == 0  ? TrustedOptionCountCoverage::none
                                    : presented < 3 ? TrustedOptionCountCoverage::partial
                                                    : TrustedOptionCountCoverage::full;
  return selection;
}

Selection no_results() {
  Selection selection = partial_selection(0);
  selection.provider_final_disposition = TrustedSelectionProviderDisposition::confirmed_no_results;
  selection.selected_provider.reset();
  selection.retrieved_at_unix_ms.reset();
  selection.result_set_digest.reset();
  return selection;
}

Selection research_selection() {
  Selection selection = fixtures::compact_selection();
  selection.schema_version = 1;
  selection.plan_id = "plan_1";
  selection.evidence_authority.reset();
  selection.option_count_coverage.reset();
  return selection;
}

void bind_claims(Selection& selection) {
  TrustedPresentedOption& option = selection.options[0];
  option.supported_criteria = {"near", "open late"};
  option.claim_bindings = {
      {"claim_1", "near", option.canonical_evidence_ids, option.citation_urls},
      {"claim_2", "open late", option.canonical_evidence_ids, option.citation_urls}};
}

struct SelectionCase {
  std::string name;
  std::function<Selection()> make;
  std::function<void(Selection&)> alter;
  Outcome expected;
};

TEST(PresentedSelectionTest, ValidationRules) {
  const auto keep = [](Selection&) {};
  const auto compact = [] { return fixtures::compact_selection(); };
  const std::vector<SelectionCase> cases = {
      {"compact", compact, keep, std::nullopt},
      {"research", research_selection, keep, std::nullopt},
      {"twenty of twenty", [] { return fixtures::compact_selection(20); }, keep, std::nullopt},
      {"two of three", [] { return partial_selection(2); }, keep, std::nullopt},
      {"none of three", [] { return partial_selection(0); }, keep, std::nullopt},
      {"three of three", [] { return partial_selection(3); }, keep, std::nullopt},
      {"confirmed no results", no_results, keep, std::nullopt},
      {"claim bindings", compact, bind_claims, std::nullopt},
      {"schema 3", compact, [](Selection& s) { s.schema_version = 3; }, InvalidValue},
      {"effect id differs from plan id", compact,
       [](Selection& s) { s.evidence_authority = Authority{Authority::PublicRetrieveEffect{"x"}}; },
       InvalidValue},
      {"research plan id differs", compact,
       [](Selection& s) { s.evidence_authority = Authority{Authority::ResearchPlan{"plan_2"}}; },
       InvalidValue},
      {"version 2 without coverage", compact, [](Selection& s) { s.option_count_coverage.reset(); },
       InvalidValue},
      {"version 1 with coverage", research_selection,
       [](Selection& s) { s.option_count_coverage = TrustedOptionCountCoverage::full; },
       InvalidValue},
      {"version 1 with a claim binding", research_selection, bind_claims, InvalidValue},
      {"requested 0", compact,
       [](Selection& s) {
         s.requested_count = 0;
         s.supported_option_count = 0;
         s.options.clear();
         s.option_count_coverage = TrustedOptionCountCoverage::none;
       },
       InvalidValue},
      {"requested 21", compact,
       [](Selection& s) {
         s.requested_count = 21;
         s.requested_count_satisfied = false;
         s.option_count_coverage = TrustedOptionCountCoverage::partial;
       },
       InvalidValue},
      {"two of three claimed satisfied", [] { return partial_selection(2); },
       [](Selection& s) { s.requested_count_satisfied = true; }, InvalidValue},
      {"two of three claimed full", [] { return partial_selection(2); },
       [](Selection& s) { s.option_count_coverage = TrustedOptionCountCoverage::full; },
       InvalidValue},
      {"none of three claimed partial", [] { return partial_selection(0); },
       [](Selection& s) { s.option_count_coverage = TrustedOptionCountCoverage::partial; },
       InvalidValue},
      {"count differs from options", compact, [](Selection& s) { s.supported_option_count = 0; },
       InvalidValue},
      {"no results with an option", no_results,
       [](Selection& s) {
         s.options = {fixtures::option(1)};
         s.supported_option_count = 1;
         s.option_count_coverage = TrustedOptionCountCoverage::partial;
       },
       InvalidValue},
      {"no results with a provider", no_results,
       [](Selection& s) { s.selected_provider = "brave_search"; }, InvalidValue},
      {"no results with a retrieval time", no_results,
       [](Selection& s) { s.retrieved_at_unix_ms = 1; }, InvalidValue},
      {"no results with a result set", no_results,
       [](Selection& s) { s.result_set_digest = fixtures::digest_of('b'); }, InvalidValue},
      {"no results with a continuation", no_results,
       [](Selection& s) { s.continuation_source_ids = {"result_9"}; }, InvalidValue},
      {"selected at time 0", compact, [](Selection& s) { s.retrieved_at_unix_ms = 0; },
       InvalidValue},
      {"selected without time", compact, [](Selection& s) { s.retrieved_at_unix_ms.reset(); },
       InvalidValue},
      {"selected without result set", compact, [](Selection& s) { s.result_set_digest.reset(); },
       InvalidValue},
      {"unknown provider", compact, [](Selection& s) { s.selected_provider = "bing"; },
       InvalidValue},
      {"ranking claimed", compact, [](Selection& s) { s.ranking_claim = true; }, InvalidValue},
      {"bad selection id", compact, [](Selection& s) { s.selection_id = "sel 1"; },
       InvalidIdentity},
      {"bad query plan digest", compact,
       [](Selection& s) { s.query_plan_digest = std::string(64, 'A'); }, InvalidDigest},
      {"display indices 1, 3", [] { return fixtures::compact_selection(2); },
       [](Selection& s) { s.options[1].display_index = 3; }, InvalidValue},
      {"repeated result id", [] { return fixtures::compact_selection(2); },
       [](Selection& s) { s.options[1].canonical_result_id = "result_1"; }, InvalidValue},
      {"option without evidence", compact,
       [](Selection& s) { s.options[0].canonical_evidence_ids.clear(); }, InvalidValue},
      {"bad option id", compact, [](Selection& s) { s.options[0].option_id = "opt 1"; },
       InvalidIdentity},
      {"title of 513 bytes", compact,
       [](Selection& s) { s.options[0].source_title = std::string(513, 't'); }, InvalidValue},
      {"blank snippet", compact, [](Selection& s) { s.options[0].source_snippet = " "; },
       InvalidValue},
      {"criterion of 513 bytes", compact,
       [](Selection& s) { s.options[0].supported_criteria = {std::string(513, 'c')}; },
       BoundsExceeded},
      {"criteria out of order", compact,
       [](Selection& s) {
         s.options[0].unverified_criteria = {"b", "a"};
       },
       NotCanonical},
      {"citation over http", compact,
       [](Selection& s) { s.options[0].citation_urls = {"http://example.com/"}; }, InvalidValue},
      {"bound claim texts differ from criteria", compact,
       [](Selection& s) {
         bind_claims(s);
         s.options[0].claim_bindings.pop_back();
       },
       InvalidValue},
      {"claim cites another URL", compact,
       [](Selection& s) {
         bind_claims(s);
         s.options[0].claim_bindings[0].citation_urls = {"https://example.com/other"};
       },
       InvalidValue},
      {"claim rests on other evidence", compact,
       [](Selection& s) {
         bind_claims(s);
         s.options[0].claim_bindings[1].evidence_ids = {"evidence_9"};
       },
       InvalidValue},
      {"repeated claim id", compact,
       [](Selection& s) {
         bind_claims(s);
         s.options[0].claim_bindings[1].claim_id = "claim_1";
       },
       InvalidValue},
      {"retrieve authority, no snippet", compact,
       [](Selection& s) { s.options[0].source_snippet.reset(); }, InvalidValue},
      {"research plan authority, no snippet", compact,
       [](Selection& s) {
         s.plan_id = "plan_1";
         s.evidence_authority = Authority{Authority::ResearchPlan{"plan_1"}};
         s.options[0].source_snippet.reset();
       },
       std::nullopt},
      {"continuation sources", compact,
       [](Selection& s) {
         s.continuation_source_ids = {"result_8", "result_9"};
       },
       std::nullopt},
      {"continuation out of order", compact,
       [](Selection& s) {
         s.continuation_source_ids = {"result_9", "result_8"};
       },
       InvalidValue},
      {"continuation repeats an option", compact,
       [](Selection& s) { s.continuation_source_ids = {"result_1"}; }, InvalidValue},
  };
  for (const SelectionCase& c : cases) {
    Selection selection = c.make();
    c.alter(selection);
    EXPECT_EQ(failure_of(selection.validate()), c.expected) << c.name;
    EXPECT_EQ(failure_of(selection.canonical_digest()), c.expected) << c.name;
  }
}

TEST(PresentedSelectionTest, CompactJsonIsBoundedAtExactly24576Bytes) {
  Selection selection = fixtures::compact_selection(20);
  const auto size = [&] {
    return foundation::write_compact_json(foundation::write_json_value(selection)).size();
  };
  constexpr std::size_t kBound = 24576;
  for (TrustedPresentedOption& option : selection.options) {
    const std::size_t room = 2048 - option.source_snippet->size();
    option.source_snippet->append(std::min(room, kBound - size()), 'x');
  }
  ASSERT_EQ(size(), kBound);
  EXPECT_TRUE(selection.validate());

  selection.options.back().source_snippet->pop_back();
  selection.options.back().source_snippet->append("\"");  // escaped: one byte more
  EXPECT_EQ(failure_of(selection.validate()), BoundsExceeded);
}

TEST(PresentedSelectionTest, CanonicalDigestGoldenVector) {
  Selection selection = fixtures::compact_selection();
  selection.options[0].source_title = "Caf\xC3\xA9 \"Nord\"";
  // Keys sorted at every depth; an empty continuation list is left out; computed with sha256sum.
  const auto digest = selection.canonical_digest();
  ASSERT_TRUE(digest);
  EXPECT_EQ(*digest, "ad32a3955a4d8eeb7cec781c7dc28ceed53895bf05392aee1c8f3d2d0b6fa4d8");

  Selection later = selection;
  later.retrieved_at_unix_ms = 1700000000001;
  EXPECT_NE(later.canonical_digest(), digest);
}

TEST(PresentedSelectionTest, WrittenSelectionReadsBackToTheSameDigest) {
  Selection selection = fixtures::compact_selection(2);
  bind_claims(selection);
  selection.continuation_source_ids = {"result_8"};
  selection.options[1].source_title.reset();
  const std::string text = foundation::write_compact_json(foundation::write_json_value(selection));
  EXPECT_EQ(text.find("sourceTitle", text.find("opt_2")), std::string::npos);

  const auto json = foundation::read_json(text);
  ASSERT_TRUE(json);
  const auto read = foundation::read_json_value<Selection>(*json);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(*read, selection);
  EXPECT_EQ(read->canonical_digest(), selection.canonical_digest());
}

TEST(PresentedSelectionTest, ReaderRefusesUnknownRepeatedAndNullMembers) {
  const foundation::Json written = foundation::write_json_value(fixtures::compact_selection());
  const std::vector<std::function<void(foundation::Json&)>> alterations = {
      [](foundation::Json& j) { j["extra"] = 1; },
      [](foundation::Json& j) { j["options"][0]["extra"] = 1; },
      [](foundation::Json& j) { j["evidenceAuthority"]["planId"] = "effect_1"; },
      [](foundation::Json& j) { j["evidenceAuthority"].erase("type"); },
      [](foundation::Json& j) { j["evidenceAuthority"]["type"] = "research"; },
      [](foundation::Json& j) { j["continuationSourceIds"] = nullptr; },
      [](foundation::Json& j) { j["optionCountCoverage"] = "Full"; },
      [](foundation::Json& j) { j.erase("queryPlanDigest"); },
  };
  for (std::size_t i = 0; i < alterations.size(); ++i) {
    foundation::Json altered = written;
    alterations[i](altered);
    EXPECT_FALSE(foundation::read_json_value<Selection>(altered)) << "alteration " << i;
  }
  foundation::Json nulls = written;
  nulls["evidenceAuthority"] = nullptr;
  nulls["selectedProvider"] = nullptr;
  const auto read = foundation::read_json_value<Selection>(nulls);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->evidence_authority);
  EXPECT_FALSE(read->selected_provider);
}

}  // namespace
}  // namespace vask::routing::facts
