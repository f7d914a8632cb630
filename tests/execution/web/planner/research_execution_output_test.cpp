#include "execution/web/planner/research_execution_output.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "execution/web/planner/research_output_fixture.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "support/public_evidence_fixture.hpp"

namespace vask::execution::web::planner {
namespace {

using enum ResearchPlanError;
using foundation::Json;
using Output = ResearchExecutionOutput;

constexpr std::int64_t kOneDayMs = 86400000;
const foundation::ManualClock kRunClock{fixtures::kJanuary31_2025};

// The error of a failed build; none when it succeeded.
std::optional<ResearchPlanError> error_of(
    const std::expected<ResearchExecutionOutput, ResearchPlanError>& result) {
  if (result) return std::nullopt;
  return result.error();
}

std::expected<Output, ResearchPlanError> build(const ResearchPlan& plan,
                                               std::vector<ResearchQueryTerminalRecord> ledger,
                                               std::vector<ResearchEvidenceRecord> evidence,
                                               const foundation::Clock& clock = kRunClock) {
  return Output::build_with_provider_receipts(plan, std::move(ledger), {}, std::nullopt, {},
                                              std::move(evidence), 1234, clock);
}

Output built_output(const ResearchPlan& plan) {
  auto output = build(plan, fixtures::run_ledger(), fixtures::run_evidence(plan));
  EXPECT_TRUE(output.has_value()) << (output ? "" : message_of(output.error()));
  return output.value_or(Output{});
}

std::expected<void, ResearchPlanError> validate(const Output& output, const ResearchPlan& plan) {
  return output.validate_against(plan, kRunClock);
}

// The plan without any as-of date: coverage then counts back from the evidence.
ResearchPlan undated_plan() {
  ResearchPlan plan = fixtures::normalized_comparison_plan();
  for (ResearchProposition& proposition : plan.propositions)
    proposition.freshness.as_of_date.reset();
  return plan;
}

TEST(ResearchExecutionOutput, EndToEndFromResultCardsThroughJsonAndBack) {
  const ResearchPlan plan = undated_plan();
  const Output output = built_output(plan);
  EXPECT_EQ(output.completion_status, ResearchCompletionStatus::complete);
  EXPECT_FALSE(output.failure_code.has_value());
  EXPECT_EQ(output.sources.size(), 3u);
  EXPECT_EQ(output.citations.size(), 3u);
  EXPECT_EQ(output.evidence[0].scalar_atoms.size(), 2u);  // 4.6 out of 5, 1,204
  EXPECT_EQ(output.elapsed_ms, 1234u);

  const std::string text = foundation::write_compact_json(foundation::write_json_value(output));
  EXPECT_EQ(text.find("providerCoordinatorReceipt"), std::string::npos);
  const auto read = foundation::read_json_value<Output>(*foundation::read_json(text));
  ASSERT_TRUE(read.has_value()) << read.error().message;
  EXPECT_EQ(*read, output);
  EXPECT_TRUE(validate(*read, plan).has_value());

  // Checked again a day and a year later, the answer is the same.
  for (const std::int64_t later : {kOneDayMs, 366 * kOneDayMs}) {
    const foundation::ManualClock clock(fixtures::kJanuary31_2025 + later);
    EXPECT_TRUE(read->validate_against(plan, clock).has_value()) << later;
  }
}

TEST(ResearchExecutionOutput, OneAlteredByteOrMoveMakesItInvalid) {
  const ResearchPlan plan = fixtures::normalized_comparison_plan();
  const Output original = built_output(plan);
  const auto flip_last = [](std::string& text) { text.back() = text.back() == 'a' ? 'b' : 'a'; };
  const struct {
    const char* name;
    std::function<void(Output&)> edit;
  } cases[] = {
      {"citation title", [](Output& o) { o.citations[0].title[0] ^= 1; }},
      {"citation order", [](Output& o) { std::swap(o.citations[0], o.citations[1]); }},
      {"source text", [](Output& o) { o.sources[1].text[0] ^= 1; }},
      {"source order", [](Output& o) { std::swap(o.sources[0], o.sources[1]); }},
      {"evidence source text", [](Output& o) { o.evidence[0].source.text[0] ^= 1; }},
      {"atom identifier", [&](Output& o) { flip_last(o.evidence[0].scalar_atoms[0].atom_id); }},
      {"atom dropped", [](Output& o) { o.evidence[0].scalar_atoms.pop_back(); }},
      {"coverage evidence id", [&](Output& o) { flip_last(o.coverage[0].evidence_ids[0]); }},
      {"coverage flag", [](Output& o) { o.coverage[1].freshness_met = false; }},
      {"ledger query id", [](Output& o) { o.query_terminal_ledger[0].query_id[1] ^= 1; }},
      {"ledger attempts", [](Output& o) { o.query_terminal_ledger[0].attempt_count = 3; }},
      {"plan copy", [](Output& o) { o.propositions[0].claim[0] ^= 1; }},
      {"executed query", [](Output& o) { o.executed_queries[1].query[0] ^= 1; }},
      {"schema version", [](Output& o) { o.schema_version = 2; }},
      {"semantic coverage claimed", [](Output& o) { o.semantic_coverage_verified = true; }},
      {"status",
       [](Output& o) { o.completion_status = ResearchCompletionStatus::evidence_insufficient; }},
      {"failure code on a complete run",
       [](Output& o) { o.failure_code = "research_evidence_insufficient"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Output output = original;
    c.edit(output);
    const auto valid = validate(output, plan);
    ASSERT_FALSE(valid.has_value());
    EXPECT_EQ(valid.error(), InvalidOutput);
  }
}

TEST(ResearchExecutionOutput, LedgerRules) {
  using enum ResearchQueryTerminalStatus;
  const ResearchPlan plan = fixtures::normalized_comparison_plan();  // 5 results, 1 retry
  const auto evidence = fixtures::run_evidence(plan);
  const struct {
    const char* name;
    ResearchQueryTerminalRecord q1;
    bool valid;
  } cases[] = {
      {"two attempts with one retry", {"q1", completed_with_evidence, 2, 1, {}}, true},
      {"three sources retrieved, one kept", {"q1", completed_with_evidence, 1, 3, {}}, true},
      {"three attempts", {"q1", completed_with_evidence, 3, 1, {}}, false},
      {"no attempt", {"q1", completed_with_evidence, 0, 1, {}}, false},
      {"timeout", {"q1", timeout, 1, 1, {}}, false},
      {"failure code", {"q1", completed_with_evidence, 1, 1, "duckduckgo_timeout"}, false},
      {"no results but one source", {"q1", completed_no_results, 1, 1, {}}, false},
      {"evidence but no source", {"q1", completed_with_evidence, 1, 0, {}}, false},
      {"six sources over a limit of five", {"q1", completed_with_evidence, 1, 6, {}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto output = build(plan, {fixtures::run_ledger()[0], c.q1}, evidence);
    EXPECT_EQ(output.has_value(), c.valid);
    if (!c.valid) {
      EXPECT_EQ(error_of(output), InvalidOutput);
    }
  }
  // Two evidence records of q2 against a count of one.
  auto short_ledger = fixtures::run_ledger();
  short_ledger[0].retrieved_source_count = 1;
  EXPECT_EQ(error_of(build(plan, short_ledger, evidence)), InvalidOutput);
}

TEST(ResearchExecutionOutput, EvidenceWithoutAnyRecordIsInsufficientNotInvalid) {
  using enum ResearchQueryTerminalStatus;
  const ResearchPlan plan = fixtures::normalized_comparison_plan();
  const auto output = build(
      plan, {{"q2", completed_no_results, 1, 0, {}}, {"q1", completed_no_results, 1, 0, {}}}, {});
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->completion_status, ResearchCompletionStatus::evidence_insufficient);
  EXPECT_EQ(output->failure_code, "research_evidence_insufficient");
  EXPECT_TRUE(output->sources.empty());
  for (const EvidenceCoverage& entry : output->coverage) {
    EXPECT_FALSE(entry.freshness_met);
    EXPECT_FALSE(entry.covered);
  }
}

TEST(ResearchExecutionOutput, DuplicateAndSharedSources) {
  const ResearchPlan plan = fixtures::normalized_comparison_plan();
  auto evidence = fixtures::run_evidence(plan);
  // The same text of the same origin under another URL, for the same query.
  retrieval::SearchResultSnippet card{"Best cafes in Lyon", "https://cafes.example.com/other",
                                      "Cafe One is rated 4.6 out of 5 by 1,204 guests.",
                                      "2025-01-20"};
  auto duplicate = evidence;
  duplicate.push_back(fixtures::evidence_from_card(plan, "q2", card));
  auto ledger = fixtures::run_ledger();
  ledger[0].retrieved_source_count = 3;
  EXPECT_EQ(error_of(build(plan, ledger, duplicate)), InvalidOutput);

  // The same source found by the other query is a second record with the same source.
  auto shared = evidence;
  shared.push_back(fixtures::evidence_from_card(plan, "q1", card));
  ledger = fixtures::run_ledger();
  ledger[1].retrieved_source_count = 2;
  const auto output = build(plan, ledger, shared);
  ASSERT_TRUE(output.has_value());
  EXPECT_EQ(output->evidence.size(), 4u);
  EXPECT_EQ(output->sources.size(), 3u);
}

TEST(ResearchExecutionOutput, RunBounds) {
  using enum ResearchQueryTerminalStatus;
  ResearchPlan plan = fixtures::normalized_comparison_plan();
  plan.limits.max_results_per_query = 10;
  plan.limits.max_domains = 3;

  // Four sites (two of them subdomains of one) within three domains.
  const ResearchQuery q1 = plan.queries[1];
  const auto record = [&](const std::string& url, const std::string& text) {
    return *try_evidence_record(q1, test_support::public_evidence(text, url, "2025-01-20"));
  };
  std::vector<ResearchEvidenceRecord> evidence = {
      record("https://a.one.test/", "one"), record("https://b.one.test/", "two"),
      record("https://two.test/", "three"), record("https://three.test/", "four")};
  const auto ledger = [](std::uint64_t q1_count) {
    return std::vector<ResearchQueryTerminalRecord>{
        {"q2", completed_no_results, 1, 0, {}}, {"q1", completed_with_evidence, 1, q1_count, {}}};
  };
  EXPECT_TRUE(build(plan, ledger(4), evidence).has_value());
  evidence.push_back(record("https://four.test/", "five"));
  EXPECT_EQ(error_of(build(plan, ledger(5), evidence)), InvalidOutput);

  // 256 atoms in all pass, 257 do not: 16 records of 16 numbers and one more record, eight
  // records found by q2 and nine by q1.
  plan.limits.max_domains = 20;
  std::vector<ResearchEvidenceRecord> many;
  for (int i = 0; i < 17; ++i) {
    std::string text = "no numbers";
    if (i < 16) {
      text.clear();
      for (int n = 0; n < 16; ++n) text += std::to_string(100 * i + n) + " ";
    }
    const ResearchQuery& query = i < 8 ? plan.queries[0] : plan.queries[1];
    const auto source = test_support::public_evidence(
        text, "https://site" + std::to_string(i) + ".test/", "2025-01-20");
    many.push_back(*try_evidence_record(query, source));
  }
  const std::vector<ResearchQueryTerminalRecord> many_ledger = {
      {"q2", completed_with_evidence, 1, 8, {}}, {"q1", completed_with_evidence, 1, 9, {}}};
  EXPECT_TRUE(build(plan, many_ledger, many).has_value());
  many.back() = *try_evidence_record(
      plan.queries[1],
      test_support::public_evidence("only 1 number", "https://site16.test/", "2025-01-20"));
  EXPECT_EQ(error_of(build(plan, many_ledger, many)), InvalidOutput);
}

TEST(ResearchExecutionOutput, AnInvalidPlanGivesItsOwnError) {
  ResearchPlan plan = fixtures::normalized_comparison_plan();
  plan.limits.max_results_per_query = 0;
  EXPECT_EQ(error_of(build(plan, fixtures::run_ledger(), {})), InvalidBounds);
}

TEST(ResearchExecutionOutputJson, ReadsStrictlyWithItsDefaults) {
  const ResearchPlan plan = fixtures::normalized_comparison_plan();
  const Json written = foundation::write_json_value(built_output(plan));
  EXPECT_EQ(written["providerAttemptReceipts"], Json::array());

  const auto read = [](const Json& json) { return foundation::read_json_value<Output>(json); };
  Json snake = written;
  snake.erase("selectionMode");
  snake["selection_mode"] = written["selectionMode"];
  EXPECT_EQ(read(snake), read(written));

  Json defaults = written;
  defaults.erase("providerAttemptReceipts");
  defaults.erase("providerResultRecords");
  const auto with_defaults = read(defaults);
  ASSERT_TRUE(with_defaults.has_value());
  EXPECT_TRUE(with_defaults->provider_attempt_receipts.empty());

  const struct {
    const char* name;
    std::function<void(Json&)> edit;
  } refused[] = {
      {"unknown key", [](Json& j) { j["extra"] = 1; }},
      {"both spellings", [](Json& j) { j["selection_mode"] = j["selectionMode"]; }},
      {"missing candidates", [](Json& j) { j.erase("candidates"); }},
      {"null provider list", [](Json& j) { j["providerResultRecords"] = nullptr; }},
      {"other coverage basis", [](Json& j) { j["coverageBasis"] = "semantic"; }},
      {"unknown ledger status",
       [](Json& j) { j["queryTerminalLedger"][0]["terminalStatus"] = "done"; }},
  };
  for (const auto& c : refused) {
    Json json = written;
    c.edit(json);
    EXPECT_FALSE(read(json).has_value()) << c.name;
  }
}

}  // namespace
}  // namespace vask::execution::web::planner
