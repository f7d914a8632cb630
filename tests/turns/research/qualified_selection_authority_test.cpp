#include "turns/research/qualified_selection_authority.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "research_evidence_fixture.hpp"
#include "turns/research/structural_evidence_binding.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;

// The qualified run's projection and its structural mapping.
struct Qualified {
  research_fixture::QualifiedRun run;
  Json projection = run.projection();
  Json mapping = structurally_bind_research_evidence(projection)->canonical_mapping;
};

std::vector<std::string> option_ids(const routing::facts::TrustedPresentedSelection& selection) {
  std::vector<std::string> ids;
  for (const auto& option : selection.options) ids.push_back(option.option_id);
  return ids;
}

TEST(QualifiedSelectionAuthority, AdmitsSupportedCandidatesWithTheirEvidenceAndCriteria) {
  const Qualified q;
  const auto authority = qualified_selection_authority(q.projection, q.mapping);
  ASSERT_TRUE(authority.has_value()) << authority.error();
  ASSERT_EQ(authority->candidates.size(), 3u);
  EXPECT_EQ(authority->retrieved_at_unix_ms, 3000u);
  EXPECT_EQ(authority->selected_provider, "duckduckgo_lite");

  const auto& c1 = authority->candidates.at("c1");
  EXPECT_EQ(c1.canonical_result_id, std::string(64, '1'));
  EXPECT_EQ(c1.canonical_evidence_ids, std::vector<std::string>{q.run.id(0)});
  EXPECT_EQ(c1.citation_urls, std::vector<std::string>{"https://one.example.com/shop"});
  // The supported price is an extra criterion; the qualifying claim comes first in byte order.
  EXPECT_EQ(c1.supported_criteria,
            (std::vector<std::string>{"Coffee costs 3 euros", "Open until midnight"}));
  EXPECT_TRUE(c1.unverified_criteria.empty());
  EXPECT_EQ(c1.retrieved_at_unix_ms, 1000u);

  // An unsupported attribute does not keep a candidate out: it is listed as unverified.
  const auto& c2 = authority->candidates.at("c2");
  EXPECT_EQ(c2.supported_criteria, std::vector<std::string>{"Open until midnight"});
  EXPECT_EQ(c2.unverified_criteria, std::vector<std::string>{"Coffee costs 2 euros"});
}

// Identities are SHA-256 of hand-written compact identity texts, hashed with sha256sum:
//   option c1: {"planId":"plan-1","candidateId":"c1","canonicalResultId":"11…1" (64),
//               "canonicalEvidenceIds":["evidence_f5406269006caac156d1c640"]}
//   option c2: the same with c2, "22…2" and evidence_1b4a6ca66d31acda1332e44d
//   option c3: the same with c3, "33…3" and evidence_dd17db461ebc9ff87c11f5ff
//   selection: {"planId":"plan-1","providerFinalDisposition":"selected",
//               "selectedProvider":"duckduckgo_lite","queryPlanDigest":"aa…a" (64),
//               "resultSetDigest":"bb…b" (64),"orderedOptionIds":["option_…",…]}
TEST(QualifiedSelectionAuthority, IdentitiesAreDigestsOfTheirIdentityTexts) {
  const Qualified q;
  ASSERT_EQ(q.run.id(0), "evidence_f5406269006caac156d1c640");
  ASSERT_EQ(q.run.id(1), "evidence_1b4a6ca66d31acda1332e44d");
  ASSERT_EQ(q.run.id(2), "evidence_dd17db461ebc9ff87c11f5ff");
  const std::string o1 = "option_54bc6327f5c035194f3752b0ba5d812abbc20f0e2fbc054e5ce834c1e04189b4";
  const std::string o2 = "option_8e576f9e452e52a28414ce6f0bc281f18d729af7a34bbd5869fe5208617154db";
  const std::string o3 = "option_f22f1dd05eca80d136d08af85667889ce21c06692b47062fb3ee5acfe90c7bd4";
  const auto authority = *qualified_selection_authority(q.projection, q.mapping);

  const std::vector<std::string> in_order{"c1", "c2", "c3"};
  const auto first = build_qualified_presented_selection(authority, in_order, false);
  ASSERT_TRUE(first.has_value()) << first.error();
  EXPECT_EQ(option_ids(*first), (std::vector<std::string>{o1, o2, o3}));
  EXPECT_EQ(first->selection_id,
            "selection_abea3e3ae27786ff91b7bc69aa931a38c2d926d46b4b7727226371561bc38d72");
  EXPECT_EQ(first->retrieved_at_unix_ms, 3000u);
  EXPECT_TRUE(first->requested_count_satisfied);

  // Reordering keeps each option's identity and moves only its display index and the selection.
  const std::vector<std::string> reordered{"c3", "c1", "c2"};
  const auto second = build_qualified_presented_selection(authority, reordered, false);
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_EQ(option_ids(*second), (std::vector<std::string>{o3, o1, o2}));
  EXPECT_EQ(second->selection_id,
            "selection_61452084a3702162e36ef8d23e50a7e7038162a7c6e2475e61b1833346c16839");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(second->options[i].display_index, i + 1);
  EXPECT_EQ(second->options[1].citation_urls, first->options[0].citation_urls);
}

TEST(QualifiedSelectionAuthority, EachMalformedProjectionGivesItsMessage) {
  const std::string upper = std::string(64, 'A');
  const struct Case {
    std::string_view message;
    std::function<void(Json&)> alter;
  } cases[] = {
      {"the qualified selection projection has an invalid selection mode",
       [](Json& p) { p["selectionMode"] = "verified_comparison_v1"; }},
      {"the qualified selection projection has an invalid selection mode",
       [](Json& p) { p["comparisonPolicy"] = Json::object(); }},
      {"the qualified selection projection has no plan identity", [](Json& p) { p["planId"] = ""; }},
      {"the qualified selection projection has no requested count",
       [](Json& p) { p["requestedCandidateCount"] = 0; }},
      {"the qualified selection projection has no requested count",
       [](Json& p) { p["requestedCandidateCount"] = 65536; }},
      {"the qualified selection projection has no requested count",
       [](Json& p) { p["requestedCandidateCount"] = -1; }},
      {"the qualified selection projection has no requested count",
       [](Json& p) { p["requestedCandidateCount"] = 2.5; }},
      {"the qualified selection projection has no provider coordinator receipt",
       [](Json& p) { p["providerCoordinatorReceipt"] = nullptr; }},
      {"the qualified selection provider coordinator receipt is invalid",
       [](Json& p) { p["providerCoordinatorReceipt"].erase("finalDisposition"); }},
      {"the qualified selection provider coordinator has no valid query-plan digest",
       [&](Json& p) { p["providerCoordinatorReceipt"]["queryPlanDigest"] = upper; }},
      {"the qualified selection provider coordinator has an invalid final disposition",
       [](Json& p) { p["providerCoordinatorReceipt"]["finalDisposition"] = "partial"; }},
      {"the confirmed-no-results selection contains fabricated selected-result metadata",
       [](Json& p) {
         p["providerCoordinatorReceipt"]["finalDisposition"] = "confirmed_no_results";
         p["providerCoordinatorReceipt"]["selectedProvider"] = nullptr;
       }},
      {"the qualified selection has no selected provider",
       [](Json& p) { p["providerCoordinatorReceipt"]["selectedProvider"] = "another_engine"; }},
      {"the qualified selection has no selected result-set digest",
       [](Json& p) { p["providerCoordinatorReceipt"].erase("selectedResultSetDigest"); }},
      {"the qualified selection projection has no provider result records",
       [](Json& p) { p.erase("providerResultRecords"); }},
      {"the qualified selection provider result records are invalid",
       [](Json& p) { p["providerResultRecords"][1]["retrievedAtUnixMs"] = "2000"; }},
      {"the qualified selection provider result membership is noncanonical",
       [&](Json& p) { p["providerResultRecords"][1]["resultId"] = upper; }},
      {"the qualified selection provider result membership is noncanonical",
       [](Json& p) { p["providerResultRecords"][1]["retrievedAtUnixMs"] = 0; }},
      {"the qualified selection provider result membership is noncanonical",
       [](Json& p) { p["providerResultRecords"][1]["resultId"] = std::string(64, '1'); }},
      {"the qualified selection provider result membership is noncanonical",
       [](Json& p) {
         p["providerResultRecords"][1]["canonicalUrl"] = p["providerResultRecords"][0]["canonicalUrl"];
       }},
      {"the qualified selection projection has no candidates", [](Json& p) { p.erase("candidates"); }},
      {"the qualified selection candidates are invalid",
       [](Json& p) { p["candidates"][0].erase("location"); }},
      {"the qualified selection propositions are invalid",
       [](Json& p) { p["propositions"][0]["obligationKind"] = "wish"; }},
      {"the qualified selection candidate identity is duplicated",
       [](Json& p) { p["candidates"].push_back(p["candidates"][0]); }},
      {"the confirmed-no-results selection contains provider result records",
       [](Json& p) {
         p["providerCoordinatorReceipt"] = {{"finalDisposition", "confirmed_no_results"},
                                            {"queryPlanDigest", std::string(64, 'a')}};
       }},
      {"the selected qualified result set has no provider result records",
       [](Json& p) { p["providerResultRecords"] = Json::array(); }},
      {"the qualified selection authority exceeds trusted-state capacity",
       [](Json& p) { p["requestedCandidateCount"] = 21; }},
  };
  for (const Case& c : cases) {
    Qualified q;
    c.alter(q.projection);
    const auto authority = qualified_selection_authority(q.projection, q.mapping);
    ASSERT_FALSE(authority.has_value()) << c.message;
    EXPECT_EQ(authority.error(), c.message);
  }

  Qualified q;
  q.mapping["evidenceBindings"][0]["supportingExcerpt"] = "quoted";
  EXPECT_EQ(qualified_selection_authority(q.projection, q.mapping).error(),
            "the qualified selection received a noncanonical evidence mapping");
}

TEST(QualifiedSelectionAuthority, RequestedCountOf21IsBeyondCapacityEvenWithoutCandidates) {
  Qualified q;
  q.projection["requestedCandidateCount"] = 21;
  q.projection["candidates"] = Json::array();
  EXPECT_EQ(qualified_selection_authority(q.projection, q.mapping).error(),
            "the qualified selection authority exceeds trusted-state capacity");
}

TEST(QualifiedSelectionAuthority, LeavesOutCandidatesTheEvidenceDoesNotSupport) {
  const struct Case {
    std::string name;
    std::function<void(Json&)> alter;
    std::vector<std::string> admitted;
  } cases[] = {
      {"unchanged", [](Json&) {}, {"c1", "c2", "c3"}},
      // c2's eligibility needs a second domain it does not have.
      {"unsupported eligibility",
       [](Json& p) { p["coverage"][2]["minimumIndependentDomains"] = 2; },
       {"c1", "c3"}},
      {"trailing space", [](Json& p) { p["propositions"][4]["claim"] = "Open until 11 pm "; },
       {"c1", "c2"}},
      {"tab", [](Json& p) { p["propositions"][4]["claim"] = "Open\tlate"; }, {"c1", "c2"}},
      {"513 bytes", [](Json& p) { p["propositions"][4]["claim"] = std::string(513, 'x'); },
       {"c1", "c2"}},
      {"no qualifying proposition",
       [](Json& p) { p["propositions"][4]["obligationKind"] = "attribute"; },
       {"c1", "c2"}},
      {"no provider result for its discovery evidence",
       [](Json& p) { p["providerResultRecords"].erase(2); },
       {"c1", "c2"}},
      {"the two with the smallest ids for a count of 2",
       [](Json& p) { p["requestedCandidateCount"] = 2; },
       {"c1", "c2"}},
  };
  for (const Case& c : cases) {
    research_fixture::QualifiedRun run;
    Json projection = run.projection();
    c.alter(projection);
    const Json mapping = structurally_bind_research_evidence(projection)->canonical_mapping;
    const auto authority = qualified_selection_authority(projection, mapping);
    ASSERT_TRUE(authority.has_value()) << c.name << ": " << authority.error();
    std::vector<std::string> admitted;
    for (const auto& [id, candidate] : authority->candidates) admitted.push_back(id);
    EXPECT_EQ(admitted, c.admitted) << c.name;
  }
}

TEST(QualifiedSelectionAuthority, PassesOverACriterionWhoseCitationsWouldExceedEight) {
  // c1-a is bound to nine pages (nine URLs with the shop's own): passed over; c1-b, tried after it,
  // adds one page and is kept.
  std::vector<research_fixture::Source> sources{
      {"https://one.example.com/shop", {"c1-open", "c1-a", "c1-b"}}};
  for (int i = 0; i < 8; ++i) {
    sources.push_back({"https://site" + std::to_string(i) + ".example.com/review", {"c1-a"}});
  }
  sources.push_back({"https://near.example.com/map", {"c1-b"}});
  const auto records = research_fixture::records_of(sources);
  std::vector<std::string> wide;
  for (std::size_t i = 0; i < 9; ++i) wide.push_back(records[i].evidence_id);
  using execution::web::planner::ResearchObligationKind;
  using research_fixture::candidate_proposition;
  using research_fixture::coverage_entry;
  Json result = research_fixture::result_of(
      records,
      Json::array({coverage_entry("c1-open", {records[0].evidence_id}, records),
                   coverage_entry("c1-a", wide, records),
                   coverage_entry("c1-b", {records[0].evidence_id, records[9].evidence_id}, records)}),
      Json::array({candidate_proposition("c1-open", "c1", "Open late", ResearchObligationKind::eligibility),
                   candidate_proposition("c1-a", "c1", "Widely reviewed", ResearchObligationKind::attribute),
                   candidate_proposition("c1-b", "c1", "Near the station",
                                         ResearchObligationKind::attribute)}));
  research_fixture::qualify(result, records);
  result["requestedCandidateCount"] = 1;
  const Json projection = *compact_public_research_context_with_budget(result, 80640);
  const Json mapping = structurally_bind_research_evidence(projection)->canonical_mapping;

  const auto authority = qualified_selection_authority(projection, mapping);
  ASSERT_TRUE(authority.has_value()) << authority.error();
  ASSERT_EQ(authority->candidates.size(), 1u);
  const auto& c1 = authority->candidates.at("c1");
  EXPECT_EQ(c1.supported_criteria, (std::vector<std::string>{"Near the station", "Open late"}));
  EXPECT_EQ(c1.citation_urls, (std::vector<std::string>{"https://near.example.com/map",
                                                         "https://one.example.com/shop"}));
  EXPECT_EQ(c1.canonical_evidence_ids.size(), 2u);
}

TEST(QualifiedSelectionAuthority, ConfirmedNoResultsYieldsAnEmptyAuthority) {
  Qualified q;
  q.projection["providerCoordinatorReceipt"] = {{"finalDisposition", "confirmed_no_results"},
                                                {"queryPlanDigest", std::string(64, 'a')},
                                                {"selectedProvider", nullptr}};
  q.projection["providerResultRecords"] = Json::array();
  const auto authority = qualified_selection_authority(q.projection, q.mapping);
  ASSERT_TRUE(authority.has_value()) << authority.error();
  EXPECT_TRUE(authority->confirmed_no_results);
  EXPECT_TRUE(authority->candidates.empty());
  const auto selection = build_qualified_presented_selection(*authority, {}, false);
  ASSERT_TRUE(selection.has_value()) << selection.error();
  EXPECT_FALSE(selection->retrieved_at_unix_ms.has_value());
  EXPECT_FALSE(selection->requested_count_satisfied);
}

TEST(QualifiedSelectionAuthority, RefusesAnInvalidCandidateOrder) {
  const Qualified q;
  const auto authority = *qualified_selection_authority(q.projection, q.mapping);
  const struct Case {
    std::vector<std::string> ids;
    bool ranking_claim;
  } cases[] = {
      {{"c1", "c2", "c3"}, true},
      {{"c1", "c1", "c2"}, false},
      {{"c1", "c2"}, false},
      {{"c1", "c2", "c4"}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(build_qualified_presented_selection(authority, c.ids, c.ranking_claim).error(),
              "the qualified selection candidate order is invalid");
  }
}

TEST(QualifiedSelectionCriterion, PresentableTexts) {
  const struct Case {
    std::string text;
    bool presentable;
  } cases[] = {
      {"Café", true},  // four letters, five bytes
      {"Open \xC2\x85 late", false},  // U+0085
      {"Open late ", false},
      {" Open late", false},
      {"Open\tlate", false},
      {"", false},
      {std::string(512, 'x'), true},
      {std::string(513, 'x'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qualified_selection_criterion_is_presentable(c.text), c.presentable) << c.text;
  }
}

}  // namespace
}  // namespace vask::turns::runtime
