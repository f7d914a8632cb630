#include "execution/web/provider/provider_contract.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "execution/web/provider/provider_attempt_execution.hpp"

namespace vask::execution::web::provider {
namespace {

using enum ProviderAttemptTerminalStatus;
using Cleanup = ProviderOwnedResourceCleanupStatus;

// A finished single-query run whose primary was selected, and the helpers to keep its digest
// chain sealed after an edit, so that only the rule under test can notice the edit.
struct SingleRun {
  ProviderSingleQueryPlan plan =
      *ProviderSingleQueryPlan::create("query_1", "rust async", "und", 5, 1, 0, 20000, 8000, 12000);
  std::vector<ProviderAttemptReceipt> attempts;
  ProviderCoordinatorReceipt coordinator;
  std::vector<ProviderResultRecord> selected;

  SingleRun() {
    ProviderAttemptEnding ending;
    ending.terminal_status = completed_with_results;
    ending.results = {{"Rust async book", "https://rust-lang.github.io/async-book/", "Async", {}, 1},
                      {"Tokio", "https://tokio.rs/", "Runtime", {}, 3}};
    ending.rejected_result_counts = {{ProviderResultRejectionReason::unsafe_destination, 1}};
    ending.elapsed_ms = 120;
    auto execution = ProviderAttemptExecution::create(
        plan, PublicSearchProviderId::duckduckgo_lite, 1, plan.duckduckgo_budget_ms,
        plan.overall_deadline_digest, ending);
    attempts = {execution.receipt};
    selected = execution.records;
    coordinator.provider_policy = "duckduckgo_then_brave_v1";
    coordinator.query_plan_digest = plan.query_plan_digest;
    coordinator.overall_deadline_digest = plan.overall_deadline_digest;
    coordinator.minimum_canonical_result_count = 1;
    coordinator.selected_provider = PublicSearchProviderId::duckduckgo_lite;
    coordinator.final_disposition = ProviderCoordinatorDisposition::selected;
    coordinator.elapsed_ms = 130;
    seal_selection();
  }

  void seal_selection() {
    for (ProviderResultRecord& record : selected) {
      record.result_id = result_identity_digest(PublicSearchProviderId::duckduckgo_lite, record);
    }
    attempts[0].canonical_result_set_digest = canonical_result_set_digest(selected);
    coordinator.selected_result_set_digest = attempts[0].canonical_result_set_digest;
    seal_attempts();
  }

  void seal_attempts() {
    coordinator.ordered_attempt_receipt_digests.clear();
    for (const auto& attempt : attempts) {
      coordinator.ordered_attempt_receipt_digests.push_back(attempt.digest());
    }
  }

  bool verifies() const {
    return verify_single_query_provider_contract(plan, attempts, coordinator, selected);
  }
};

TEST(SingleQueryProviderContract, SelectedPrimaryRunHolds) { EXPECT_TRUE(SingleRun().verifies()); }

TEST(SingleQueryProviderContract, EverySingleFieldEditFails) {
  struct Edit {
    const char* name;
    std::function<void(SingleRun&)> apply;
  };
  const auto receipt = [](std::function<void(ProviderAttemptReceipt&)> edit) {
    return [edit](SingleRun& run) {
      edit(run.attempts[0]);
      run.seal_attempts();
    };
  };
  const auto record = [](std::function<void(ProviderResultRecord&)> edit, bool reidentify) {
    return [edit, reidentify](SingleRun& run) {
      const std::string id = run.selected[1].result_id;
      edit(run.selected[1]);
      if (reidentify) {
        run.seal_selection();
      } else {
        const std::string kept = run.selected[1].result_id;
        run.seal_selection();
        run.selected[1].result_id = kept;
        run.attempts[0].canonical_result_set_digest = canonical_result_set_digest(run.selected);
        run.coordinator.selected_result_set_digest = run.attempts[0].canonical_result_set_digest;
        run.seal_attempts();
      }
      (void)id;
    };
  };
  const std::vector<Edit> edits = {
      {"receipt schemaVersion", receipt([](auto& r) { r.schema_version = 2; })},
      {"receipt providerId", receipt([](auto& r) { r.provider_id = PublicSearchProviderId::brave_search; })},
      {"receipt transportId", receipt([](auto& r) { r.transport_id = PublicSearchTransportId::chromium_cdp; })},
      {"receipt adapterVersion", receipt([](auto& r) { r.adapter_version += "x"; })},
      {"receipt parserVersion", receipt([](auto& r) { r.parser_version = "brave_result_cards.v2"; })},
      {"receipt attemptOrder", receipt([](auto& r) { r.attempt_order = 2; })},
      {"receipt queryPlanDigest", receipt([](auto& r) { r.query_plan_digest[0] ^= 1; })},
      {"receipt canonicalQueryDigests", receipt([](auto& r) { r.canonical_query_digests.push_back("x"); })},
      {"receipt maxResults", receipt([](auto& r) { r.limits.max_results = 6; })},
      {"receipt maxResponseBytes", receipt([](auto& r) { r.limits.max_response_bytes = 262144; })},
      {"receipt maxRedirects", receipt([](auto& r) { r.limits.max_redirects = 4; })},
      {"receipt maxRetries", receipt([](auto& r) { r.limits.max_retries = 1; })},
      {"receipt retryContractDigest", receipt([](auto& r) { r.retry_contract_digest[0] ^= 1; })},
      {"receipt assignedProviderBudgetMs", receipt([](auto& r) { r.assigned_provider_budget_ms = 7999; })},
      {"receipt overallDeadlineDigest", receipt([](auto& r) { r.overall_deadline_digest[0] ^= 1; })},
      {"receipt elapsedMs over budget", receipt([](auto& r) { r.elapsed_ms = 8001; })},
      {"receipt ledger emptied", receipt([](auto& r) { r.query_terminal_ledger.clear(); })},
      {"receipt ledger queryId", receipt([](auto& r) { r.query_terminal_ledger[0].query_id = "q2"; })},
      {"receipt ledger digest", receipt([](auto& r) { r.query_terminal_ledger[0].canonical_query_digest[0] ^= 1; })},
      {"receipt ledger resultCount", receipt([](auto& r) { r.query_terminal_ledger[0].result_count = 1; })},
      {"receipt resultCount", receipt([](auto& r) { r.result_count = 1; })},
      {"receipt canonicalResultSetDigest", receipt([](auto& r) { r.canonical_result_set_digest->at(0) ^= 1; })},
      {"receipt cleanup", receipt([](auto& r) { r.owned_resource_cleanup_status = Cleanup::verified; })},
      {"receipt terminalStatus", receipt([](auto& r) { r.terminal_status = timeout; })},
      {"coordinator schemaVersion", [](SingleRun& run) { run.coordinator.schema_version = 2; }},
      {"coordinator providerPolicy", [](SingleRun& run) { run.coordinator.provider_policy = "brave_only"; }},
      {"coordinator queryPlanDigest", [](SingleRun& run) { run.coordinator.query_plan_digest[0] ^= 1; }},
      {"coordinator deadline digest", [](SingleRun& run) { run.coordinator.overall_deadline_digest[0] ^= 1; }},
      {"coordinator reserve", [](SingleRun& run) { run.coordinator.coordinator_reserve_ms = 1; }},
      {"coordinator minimum", [](SingleRun& run) { run.coordinator.minimum_canonical_result_count = 2; }},
      {"coordinator attempt digest", [](SingleRun& run) { run.coordinator.ordered_attempt_receipt_digests[0][0] ^= 1; }},
      {"coordinator fallbackExecuted", [](SingleRun& run) { run.coordinator.fallback_executed = true; }},
      {"coordinator fallbackReason", [](SingleRun& run) { run.coordinator.fallback_reason = ProviderFallbackReason::primary_timeout; }},
      {"coordinator selectedProvider", [](SingleRun& run) { run.coordinator.selected_provider = PublicSearchProviderId::brave_search; }},
      {"coordinator selected digest", [](SingleRun& run) { run.coordinator.selected_result_set_digest.reset(); }},
      {"coordinator disposition", [](SingleRun& run) { run.coordinator.final_disposition = ProviderCoordinatorDisposition::evidence_unavailable; }},
      {"coordinator elapsedMs", [](SingleRun& run) { run.coordinator.elapsed_ms = 20001; }},
      {"record queryId", record([](auto& r) { r.query_id = "query_2"; }, true)},
      {"record canonicalQueryDigest", record([](auto& r) { r.canonical_query_digest[0] ^= 1; }, true)},
      {"record resultId", record([](auto& r) { r.result_id[0] ^= 1; }, false)},
      {"record title without new identity", record([](auto& r) { r.title += "!"; }, false)},
      {"record empty title", record([](auto& r) { r.title.clear(); }, true)},
      {"record empty snippet", record([](auto& r) { r.snippet.clear(); }, true)},
      {"record providerOrder 0", record([](auto& r) { r.provider_order = 0; }, true)},
      {"record providerOrder repeated", record([](auto& r) { r.provider_order = 1; }, true)},
      {"record retrievedAtUnixMs 0", record([](auto& r) { r.retrieved_at_unix_ms = 0; }, true)},
      {"record http URL", record([](auto& r) { r.canonical_url = "http://tokio.rs/"; }, true)},
      {"record URL with user", record([](auto& r) { r.canonical_url = "https://me@tokio.rs/"; }, true)},
      {"record URL with password", record([](auto& r) { r.canonical_url = "https://:pw@tokio.rs/"; }, true)},
      {"record URL with empty fragment", record([](auto& r) { r.canonical_url = "https://tokio.rs/#"; }, true)},
      {"record URL repeated", record([](auto& r) { r.canonical_url = "https://rust-lang.github.io/async-book/"; }, true)},
      {"record URL unparsable", record([](auto& r) { r.canonical_url = "tokio"; }, true)},
      {"record dropped", [](SingleRun& run) { run.selected.pop_back(); }},
  };
  for (const Edit& edit : edits) {
    SingleRun run;
    edit.apply(run);
    EXPECT_FALSE(run.verifies()) << edit.name;
  }
}

TEST(SingleQueryProviderContract, UpperCaseSchemeThatParsesToHttpsIsAccepted) {
  SingleRun run;
  run.selected[1].canonical_url = "HTTPS://tokio.rs/";
  run.seal_selection();
  EXPECT_TRUE(run.verifies());
}

// A single-query run that fell back to the browser provider, selected with `cleanup`.
SingleRun fallback_run(Cleanup cleanup) {
  SingleRun run;
  ProviderAttemptEnding primary;
  primary.terminal_status = rate_limited;
  primary.failure_code = "duckduckgo_rate_limited";
  primary.elapsed_ms = 50;
  auto first = ProviderAttemptExecution::create(run.plan, PublicSearchProviderId::duckduckgo_lite,
                                                1, 8000, run.plan.overall_deadline_digest, primary);
  ProviderAttemptEnding fallback;
  fallback.terminal_status = completed_with_results;
  fallback.results = {{"Tokio", "https://tokio.rs/", "Runtime", "2 days ago", 1}};
  fallback.owned_resource_cleanup_status = cleanup;
  fallback.elapsed_ms = 900;
  auto second = ProviderAttemptExecution::create(run.plan, PublicSearchProviderId::brave_search, 2,
                                                 12000, run.plan.overall_deadline_digest, fallback);
  run.attempts = {first.receipt, second.receipt};
  run.selected = second.records;
  run.coordinator.fallback_executed = true;
  run.coordinator.fallback_reason = ProviderFallbackReason::primary_rate_limited;
  run.coordinator.selected_provider = PublicSearchProviderId::brave_search;
  run.coordinator.selected_result_set_digest = second.receipt.canonical_result_set_digest;
  run.coordinator.elapsed_ms = 1000;
  run.seal_attempts();
  return run;
}

TEST(SingleQueryProviderContract, FallbackSelectionNeedsVerifiedCleanup) {
  EXPECT_TRUE(fallback_run(Cleanup::verified).verifies());
  EXPECT_FALSE(fallback_run(Cleanup::failed).verifies());
}

TEST(SingleQueryProviderContract, FallbackThatSelectsThePrimaryFails) {
  SingleRun run = fallback_run(Cleanup::verified);
  run.coordinator.selected_provider = PublicSearchProviderId::duckduckgo_lite;
  EXPECT_FALSE(run.verifies());
}

// --- research runs ---

ProviderQueryTerminalRecord entry(std::string id, ProviderAttemptTerminalStatus status,
                                  std::uint8_t tries, std::uint64_t results,
                                  std::uint64_t rejected = 0,
                                  std::optional<std::string> code = std::nullopt) {
  return {std::move(id), "", status, tries, results, rejected, std::move(code)};
}

ProviderAttemptReceipt receipt_with(PublicSearchProviderId provider,
                                    std::vector<ProviderQueryTerminalRecord> ledger,
                                    ProviderAttemptTerminalStatus status) {
  ProviderAttemptReceipt receipt;
  receipt.provider_id = provider;
  receipt.query_terminal_ledger = std::move(ledger);
  receipt.terminal_status = status;
  for (const auto& e : receipt.query_terminal_ledger) {
    receipt.result_count += e.result_count;
    if (e.rejected_result_count > 0) {
      receipt.rejected_result_counts[ProviderResultRejectionReason::empty_snippet] +=
          e.rejected_result_count;
    }
  }
  if (receipt.result_count > 0) receipt.canonical_result_set_digest = "d";
  receipt.owned_resource_cleanup_status = provider == PublicSearchProviderId::brave_search
                                              ? Cleanup::verified
                                              : Cleanup::not_required;
  return receipt;
}

TEST(AttemptReceiptSemantics, LedgerWalkCases) {
  using P = PublicSearchProviderId;
  struct Case {
    const char* name;
    P provider;
    std::vector<ProviderQueryTerminalRecord> ledger;
    ProviderAttemptTerminalStatus status;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"all completed", P::duckduckgo_lite,
       {entry("a", completed_with_results, 1, 2), entry("b", completed_with_results, 2, 1)},
       completed_with_results, true},
      {"one confirmed makes a primary confirmed", P::duckduckgo_lite,
       {entry("a", completed_with_results, 1, 2), entry("b", confirmed_no_results, 1, 0)},
       confirmed_no_results, true},
      {"one confirmed leaves a fallback completed", P::brave_search,
       {entry("a", completed_with_results, 1, 2), entry("b", confirmed_no_results, 1, 0)},
       completed_with_results, true},
      {"cancelled before the first query", P::duckduckgo_lite,
       {entry("a", not_started_after_terminal, 0, 0, 0, "public_search_cancelled"),
        entry("b", not_started_after_terminal, 0, 0, 0, "public_search_cancelled")},
       cancelled, true},
      {"budget spent before the first query", P::duckduckgo_lite,
       {entry("a", not_started_after_terminal, 0, 0, 0, "public_search_provider_budget_exceeded")},
       timeout, true},
      {"first not started with another code", P::duckduckgo_lite,
       {entry("a", not_started_after_terminal, 0, 0, 0, "duckduckgo_timeout")}, timeout, false},
      {"not started after a failure keeps any code", P::duckduckgo_lite,
       {entry("a", parser_failure, 1, 0, 0, "duckduckgo_parser_failed"),
        entry("b", not_started_after_terminal, 0, 0, 0, "duckduckgo_parser_failed")},
       parser_failure, true},
      {"completed entry with a code", P::duckduckgo_lite,
       {entry("a", completed_with_results, 1, 2, 0, "x")}, completed_with_results, false},
      {"confirmed entry with a code", P::duckduckgo_lite,
       {entry("a", confirmed_no_results, 1, 0, 0, "x")}, confirmed_no_results, true},
      {"rejected entry", P::duckduckgo_lite,
       {entry("a", result_rejected, 1, 0, 3, "duckduckgo_results_rejected")}, result_rejected,
       true},
      {"entry after the end", P::duckduckgo_lite,
       {entry("a", timeout, 1, 0, 0, "duckduckgo_timeout"), entry("b", completed_with_results, 1, 1)},
       timeout, false},
      {"status not derived", P::duckduckgo_lite,
       {entry("a", timeout, 1, 0, 0, "duckduckgo_timeout")}, unavailable, false},
      {"fewer entries than queries", P::duckduckgo_lite,
       {entry("a", completed_with_results, 1, 1)}, completed_with_results, false},
  };
  for (const Case& c : cases) {
    const ProviderAttemptReceipt receipt = receipt_with(c.provider, c.ledger, c.status);
    const std::size_t queries = c.name == std::string("fewer entries than queries") ? 2
                                : c.ledger.size();
    EXPECT_EQ(valid_attempt_receipt_semantics(queries, receipt), c.valid) << c.name;
  }
}

TEST(AttemptReceiptSemantics, ZeroRejectionCountIsInvalidEvenWhenSumsAgree) {
  ProviderAttemptReceipt receipt = receipt_with(
      PublicSearchProviderId::duckduckgo_lite, {entry("a", completed_with_results, 1, 1)},
      completed_with_results);
  ASSERT_TRUE(valid_attempt_receipt_semantics(1, receipt));
  receipt.rejected_result_counts[ProviderResultRejectionReason::unsafe_text] = 0;
  EXPECT_FALSE(valid_attempt_receipt_semantics(1, receipt));
}

TEST(SelectedRecordsMatchQueryLedger, CountsPerQuery) {
  ProviderResultRecord a{.query_id = "a"};
  ProviderResultRecord b{.query_id = "b"};
  const std::vector<ProviderQueryTerminalRecord> ledger = {entry("a", completed_with_results, 1, 2),
                                                          entry("b", completed_with_results, 1, 1)};
  EXPECT_TRUE(selected_records_match_query_ledger(ledger, {a, a, b}));
  EXPECT_FALSE(selected_records_match_query_ledger(ledger, {a, b}));
  EXPECT_FALSE(selected_records_match_query_ledger(ledger, {a, a, b, ProviderResultRecord{.query_id = "c"}}));
}

// A research run of three queries: the primary found results, none, results, and the fallback's
// batch was selected.
struct ResearchRun {
  ProviderResearchPlan plan =
      *ProviderResearchPlan::create({{"q1", "alpha"}, {"q2", "beta"}, {"q3", "gamma"}}, 2, 2, 1, 20000);
  std::vector<ProviderAttemptReceipt> attempts;
  ProviderCoordinatorReceipt coordinator;
  std::vector<ProviderResultRecord> selected;

  ProviderAttemptReceipt attempt(std::size_t position,
                                 const std::vector<ProviderAttemptTerminalStatus>& statuses,
                                 std::vector<ProviderResultRecord>* records) {
    const ProviderAttemptIdentity& id = position == 0 ? kDuckDuckGoAttemptIdentity
                                                      : kBraveAttemptIdentity;
    std::vector<ProviderQueryTerminalRecord> ledger;
    for (std::size_t i = 0; i < 3; ++i) {
      const bool found = statuses[i] == completed_with_results;
      ledger.push_back({plan.queries[i].query_id, plan.canonical_query_digests[i], statuses[i], 1,
                        found ? 1U : 0U, 0, std::nullopt});
      if (found && records != nullptr) {
        ProviderResultRecord record{plan.queries[i].query_id, plan.canonical_query_digests[i], "",
                                    "Title", "https://example.org/" + plan.queries[i].query_id,
                                    "Snippet", std::nullopt, 1, 1700000000000};
        record.result_id = result_identity_digest(id.provider_id, record);
        records->push_back(record);
      }
    }
    ProviderAttemptReceipt receipt = receipt_with(id.provider_id, ledger, statuses[1]);
    receipt.adapter_version = std::string(id.adapter_version);
    receipt.parser_version = std::string(id.parser_version);
    receipt.transport_id = id.transport_id;
    receipt.attempt_order = static_cast<std::uint8_t>(position + 1);
    receipt.query_plan_digest = plan.query_plan_digest;
    receipt.canonical_query_digests = plan.canonical_query_digests;
    receipt.limits = {2, id.max_response_bytes, id.max_redirects, 1};
    receipt.retry_contract_digest = plan.retry_contract_digest;
    receipt.assigned_provider_budget_ms = position == 0 ? plan.duckduckgo_budget_ms
                                                        : plan.brave_budget_ms;
    receipt.overall_deadline_digest = plan.overall_deadline_digest;
    receipt.elapsed_ms = 100;
    return receipt;
  }

  ResearchRun() {
    std::vector<ProviderResultRecord> primary_records;
    auto primary = attempt(0, {completed_with_results, confirmed_no_results, completed_with_results},
                           &primary_records);
    primary.canonical_result_set_digest = canonical_result_set_digest(primary_records);
    auto fallback = attempt(1, {completed_with_results, completed_with_results, completed_with_results},
                            &selected);
    fallback.terminal_status = completed_with_results;
    fallback.canonical_result_set_digest = canonical_result_set_digest(selected);
    attempts = {primary, fallback};
    coordinator.provider_policy = "duckduckgo_then_brave_v1";
    coordinator.query_plan_digest = plan.query_plan_digest;
    coordinator.overall_deadline_digest = plan.overall_deadline_digest;
    coordinator.coordinator_reserve_ms = plan.coordinator_reserve_ms;
    coordinator.minimum_canonical_result_count = 2;
    coordinator.fallback_executed = true;
    coordinator.fallback_reason = ProviderFallbackReason::primary_confirmed_no_results;
    coordinator.selected_provider = PublicSearchProviderId::brave_search;
    coordinator.selected_result_set_digest = fallback.canonical_result_set_digest;
    coordinator.final_disposition = ProviderCoordinatorDisposition::selected;
    coordinator.elapsed_ms = 300;
    seal();
  }

  void seal() {
    coordinator.ordered_attempt_receipt_digests = {attempts[0].digest(), attempts[1].digest()};
  }

  bool verifies() const {
    return verify_research_provider_contract(plan, attempts, coordinator, selected);
  }
};

TEST(ResearchProviderContract, FallbackAfterOneConfirmedEmptyQueryHolds) {
  EXPECT_TRUE(ResearchRun().verifies());
}

TEST(ResearchProviderContract, EditsThatBreakTheRunFail) {
  struct Edit {
    const char* name;
    std::function<void(ResearchRun&)> apply;
  };
  const std::vector<Edit> edits = {
      {"primary selected after fallback",
       [](ResearchRun& r) { r.coordinator.selected_provider = PublicSearchProviderId::duckduckgo_lite; }},
      {"wrong fallback reason",
       [](ResearchRun& r) { r.coordinator.fallback_reason = ProviderFallbackReason::primary_timeout; }},
      {"primary status completed",
       [](ResearchRun& r) { r.attempts[0].terminal_status = completed_with_results; r.seal(); }},
      {"attempt count above retries + 1",
       [](ResearchRun& r) { r.attempts[1].query_terminal_ledger[0].attempt_count = 3; r.seal(); }},
      {"attempts slower than the coordinator",
       [](ResearchRun& r) { r.coordinator.elapsed_ms = 150; }},
      {"reserve differs", [](ResearchRun& r) { r.coordinator.coordinator_reserve_ms = 1; }},
      {"fallback cleanup failed",
       [](ResearchRun& r) { r.attempts[1].owned_resource_cleanup_status = Cleanup::failed; r.seal(); }},
      {"same URL twice in one query",
       [](ResearchRun& r) {
         r.selected[1].query_id = "q1";
         r.selected[1].canonical_query_digest = r.plan.canonical_query_digests[0];
         r.selected[1].canonical_url = r.selected[0].canonical_url;
         r.selected[1].provider_order = 2;
         r.selected[1].result_id = result_identity_digest(PublicSearchProviderId::brave_search, r.selected[1]);
       }},
  };
  for (const Edit& edit : edits) {
    ResearchRun run;
    edit.apply(run);
    EXPECT_FALSE(run.verifies()) << edit.name;
  }
}

TEST(ResearchProviderContract, AttemptCountOfRetriesPlusOnePasses) {
  ResearchRun run;
  run.attempts[1].query_terminal_ledger[0].attempt_count = 2;
  run.seal();
  EXPECT_TRUE(run.verifies());
}

TEST(ResearchProviderContract, PrimaryThatFailedClosedNeverVerifies) {
  for (auto status : {result_rejected, security_failure, parser_failure, integrity_failure,
                      internal_failure, cancelled}) {
    ResearchRun run;
    run.attempts[0].query_terminal_ledger[1] = {"q2", run.plan.canonical_query_digests[1], status,
                                                1, 0, status == result_rejected ? 1U : 0U, "code"};
    run.attempts[0].query_terminal_ledger[2] = {"q3", run.plan.canonical_query_digests[2],
                                                not_started_after_terminal, 0, 0, 0, "code"};
    run.attempts[0].terminal_status = status;
    run.seal();
    EXPECT_FALSE(run.verifies()) << static_cast<int>(status);
  }
}

}  // namespace
}  // namespace vask::execution::web::provider
