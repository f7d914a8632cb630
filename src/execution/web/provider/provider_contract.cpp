#include "execution/web/provider/provider_contract.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "execution/web/provider/provider_attempt_execution.hpp"
#include "url/url.hpp"

namespace vask::execution::web::provider {
namespace {

using enum ProviderAttemptTerminalStatus;
using Status = ProviderAttemptTerminalStatus;

constexpr std::string_view kPolicy = "duckduckgo_then_brave_v1";
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > kMaxU64 - b ? kMaxU64 : a + b;
}

bool checked_add(std::uint64_t& sum, std::uint64_t value) {
  if (sum > kMaxU64 - value) return false;
  sum += value;
  return true;
}

const ProviderAttemptIdentity& identity_at(std::size_t position) {
  return position == 0 ? kDuckDuckGoAttemptIdentity : kBraveAttemptIdentity;
}

// The receipt carries the fixed identity and limits of the provider at `position` (0 or 1).
bool has_position_identity(const ProviderAttemptReceipt& receipt, std::size_t position) {
  const ProviderAttemptIdentity& identity = identity_at(position);
  return receipt.schema_version == 1 && receipt.provider_id == identity.provider_id &&
         receipt.transport_id == identity.transport_id &&
         receipt.adapter_version == identity.adapter_version &&
         receipt.parser_version == identity.parser_version &&
         receipt.attempt_order == position + 1 &&
         receipt.limits.max_response_bytes == identity.max_response_bytes &&
         receipt.limits.max_redirects == identity.max_redirects;
}

bool digests_match(const std::vector<ProviderAttemptReceipt>& attempts,
                   const ProviderCoordinatorReceipt& coordinator) {
  if (coordinator.ordered_attempt_receipt_digests.size() != attempts.size()) return false;
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    if (coordinator.ordered_attempt_receipt_digests[i] != attempts[i].digest()) return false;
  }
  return coordinator.fallback_executed == (attempts.size() == 2);
}

// https, a host, no user name, password or fragment (an empty one included).
bool valid_result_url(const std::string& text) {
  const auto url = url::parse(text);
  return url && url->scheme == "https" && !url->host.empty() && url->username.empty() &&
         url->password.empty() && !url->fragment;
}

// The rules every selected record obeys on its own, once bound to its query digest.
bool valid_record_fields(PublicSearchProviderId provider, const ProviderResultRecord& record) {
  return record.result_id == result_identity_digest(provider, record) &&
         record.retrieved_at_unix_ms != 0 && record.provider_order != 0 &&
         !record.title.empty() && !record.snippet.empty() && valid_result_url(record.canonical_url);
}

const ProviderAttemptReceipt* first_with_provider(
    const std::vector<ProviderAttemptReceipt>& attempts, PublicSearchProviderId provider) {
  auto found = std::ranges::find(attempts, provider, &ProviderAttemptReceipt::provider_id);
  return found == attempts.end() ? nullptr : &*found;
}

bool all_entries(const ProviderAttemptReceipt& receipt, std::initializer_list<Status> allowed) {
  return std::ranges::all_of(receipt.query_terminal_ledger, [&](const auto& entry) {
    return std::ranges::find(allowed, entry.terminal_status) != allowed.end();
  });
}

bool is_no_results_attempt(const ProviderAttemptReceipt& receipt) {
  return receipt.terminal_status == confirmed_no_results && receipt.result_count == 0 &&
         !receipt.canonical_result_set_digest;
}

bool research_attempt_valid(const ProviderResearchPlan& plan, const ProviderAttemptReceipt& attempt,
                            std::size_t position) {
  const std::uint64_t budget = position == 0 ? plan.duckduckgo_budget_ms : plan.brave_budget_ms;
  if (!has_position_identity(attempt, position) ||
      attempt.query_plan_digest != plan.query_plan_digest ||
      attempt.retry_contract_digest != plan.retry_contract_digest ||
      attempt.overall_deadline_digest != plan.overall_deadline_digest ||
      attempt.canonical_query_digests != plan.canonical_query_digests ||
      attempt.assigned_provider_budget_ms != budget || attempt.elapsed_ms > budget ||
      attempt.limits.max_results != plan.max_results_per_query ||
      attempt.limits.max_retries != plan.max_retries ||
      attempt.query_terminal_ledger.size() != plan.queries.size()) {
    return false;
  }
  const std::uint64_t tries = std::min<std::uint64_t>(plan.max_retries + 1U, 255);
  for (std::size_t k = 0; k < plan.queries.size(); ++k) {
    const ProviderQueryTerminalRecord& entry = attempt.query_terminal_ledger[k];
    if (entry.query_id != plan.queries[k].query_id ||
        entry.canonical_query_digest != plan.canonical_query_digests[k] ||
        entry.attempt_count > tries || entry.result_count > plan.max_results_per_query ||
        (entry.terminal_status == not_started_after_terminal && entry.attempt_count != 0)) {
      return false;
    }
  }
  const std::uint64_t per_query = plan.max_results_per_query;
  const bool bound_fits = per_query == 0 || plan.queries.size() <= kMaxU64 / per_query;
  if (bound_fits && attempt.result_count > per_query * plan.queries.size()) return false;
  if (attempt.provider_id == PublicSearchProviderId::duckduckgo_lite &&
      attempt.owned_resource_cleanup_status != ProviderOwnedResourceCleanupStatus::not_required) {
    return false;
  }
  if (attempt.provider_id == PublicSearchProviderId::brave_search &&
      attempt.terminal_status == completed_with_results &&
      attempt.owned_resource_cleanup_status != ProviderOwnedResourceCleanupStatus::verified) {
    return false;
  }
  return valid_attempt_receipt_semantics(plan.queries.size(), attempt);
}

// Steps 22 to 25 of the research contract.
bool research_selection_valid(const ProviderResearchPlan& plan,
                              const std::vector<ProviderAttemptReceipt>& attempts,
                              const ProviderCoordinatorReceipt& coordinator,
                              const std::vector<ProviderResultRecord>& selected,
                              bool primary_selectable) {
  if (!coordinator.selected_provider ||
      coordinator.final_disposition != ProviderCoordinatorDisposition::selected) {
    return false;
  }
  const PublicSearchProviderId provider = *coordinator.selected_provider;
  const ProviderAttemptReceipt* chosen = first_with_provider(attempts, provider);
  if (chosen == nullptr) return false;
  if (provider == PublicSearchProviderId::brave_search) {
    if (attempts.size() != 2 || chosen->terminal_status != completed_with_results ||
        !all_entries(*chosen, {completed_with_results, confirmed_no_results}) ||
        std::ranges::none_of(chosen->query_terminal_ledger,
                             [](const auto& e) { return e.terminal_status == completed_with_results; }) ||
        chosen->owned_resource_cleanup_status != ProviderOwnedResourceCleanupStatus::verified) {
      return false;
    }
  } else if (!primary_selectable || chosen->terminal_status != completed_with_results ||
             !all_entries(*chosen, {completed_with_results}) ||
             chosen->result_count < plan.minimum_canonical_result_count) {
    return false;
  }
  if (selected.empty() || selected.size() != chosen->result_count) return false;
  const std::optional<std::string> digest = canonical_result_set_digest(selected);
  if (!digest || chosen->canonical_result_set_digest != digest ||
      coordinator.selected_result_set_digest != digest) {
    return false;
  }
  return valid_selected_result_records(plan, provider, selected) &&
         selected_records_match_query_ledger(chosen->query_terminal_ledger, selected);
}

}  // namespace

std::optional<ProviderFallbackReason> fallback_reason_for(ProviderAttemptTerminalStatus status,
                                                          std::uint64_t result_count,
                                                          std::uint64_t minimum) {
  if (status == completed_with_results) {
    if (result_count < minimum) {
      return ProviderFallbackReason::primary_below_minimum_canonical_result_count;
    }
    return std::nullopt;
  }
  if (status >= confirmed_no_results && status <= provider_surface_incompatible) {
    return static_cast<ProviderFallbackReason>(static_cast<int>(status));
  }
  return std::nullopt;
}

bool verify_research_provider_contract(const ProviderResearchPlan& plan,
                                       const std::vector<ProviderAttemptReceipt>& attempts,
                                       const ProviderCoordinatorReceipt& coordinator,
                                       const std::vector<ProviderResultRecord>& selected) {
  if (attempts.empty() || attempts.size() > 2) return false;
  if (coordinator.schema_version != 1 || coordinator.provider_policy != kPolicy ||
      coordinator.query_plan_digest != plan.query_plan_digest ||
      coordinator.overall_deadline_digest != plan.overall_deadline_digest ||
      coordinator.coordinator_reserve_ms != plan.coordinator_reserve_ms) {
    return false;
  }
  const std::uint64_t budgets = saturating_add(
      saturating_add(plan.duckduckgo_budget_ms, plan.brave_budget_ms), plan.coordinator_reserve_ms);
  if (plan.overall_timeout_ms != budgets ||
      coordinator.minimum_canonical_result_count != plan.minimum_canonical_result_count ||
      !digests_match(attempts, coordinator) || coordinator.elapsed_ms > plan.overall_timeout_ms) {
    return false;
  }
  std::uint64_t elapsed = 0;
  for (const ProviderAttemptReceipt& attempt : attempts) {
    if (!checked_add(elapsed, attempt.elapsed_ms)) return false;
  }
  if (elapsed > coordinator.elapsed_ms) return false;
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    if (!research_attempt_valid(plan, attempts[i], i)) return false;
  }

  const ProviderAttemptReceipt& primary = attempts[0];
  std::optional<ProviderFallbackReason> reason;
  if (std::ranges::any_of(primary.query_terminal_ledger,
                          [](const auto& e) { return e.terminal_status == confirmed_no_results; })) {
    reason = ProviderFallbackReason::primary_confirmed_no_results;
  } else {
    reason = fallback_reason_for(primary.terminal_status, primary.result_count,
                                 plan.minimum_canonical_result_count);
  }
  if (reason) {
    if (attempts.size() != 2 || coordinator.fallback_reason != reason) return false;
    if (coordinator.selected_provider) {
      return research_selection_valid(plan, attempts, coordinator, selected, false);
    }
    if (coordinator.final_disposition != ProviderCoordinatorDisposition::confirmed_no_results ||
        !selected.empty() || coordinator.selected_result_set_digest) {
      return false;
    }
    return std::ranges::all_of(attempts, [](const ProviderAttemptReceipt& attempt) {
      return is_no_results_attempt(attempt) && all_entries(attempt, {confirmed_no_results}) &&
             (attempt.provider_id != PublicSearchProviderId::brave_search ||
              attempt.owned_resource_cleanup_status ==
                  ProviderOwnedResourceCleanupStatus::verified);
    });
  }
  if (attempts.size() != 1 || coordinator.fallback_reason ||
      coordinator.selected_provider != PublicSearchProviderId::duckduckgo_lite ||
      coordinator.final_disposition != ProviderCoordinatorDisposition::selected) {
    return false;
  }
  return research_selection_valid(plan, attempts, coordinator, selected, true);
}

bool valid_attempt_receipt_semantics(std::size_t plan_query_count,
                                     const ProviderAttemptReceipt& receipt) {
  std::uint64_t results = 0;
  std::uint64_t rejected_in_ledger = 0;
  std::uint64_t rejected_in_map = 0;
  for (const ProviderQueryTerminalRecord& entry : receipt.query_terminal_ledger) {
    if (!checked_add(results, entry.result_count) ||
        !checked_add(rejected_in_ledger, entry.rejected_result_count)) {
      return false;
    }
  }
  for (const auto& [reason, count] : receipt.rejected_result_counts) {
    if (count == 0 || !checked_add(rejected_in_map, count)) return false;
  }
  if (rejected_in_map != rejected_in_ledger || receipt.result_count != results ||
      receipt.canonical_result_set_digest.has_value() != (results > 0)) {
    return false;
  }
  const bool brave = receipt.provider_id == PublicSearchProviderId::brave_search;
  if (brave == (receipt.owned_resource_cleanup_status ==
                ProviderOwnedResourceCleanupStatus::not_required)) {
    return false;
  }

  bool ended = false;
  std::optional<Status> derived;
  std::size_t completed = 0;
  std::size_t confirmed = 0;
  for (const ProviderQueryTerminalRecord& entry : receipt.query_terminal_ledger) {
    const Status status = entry.terminal_status;
    const bool tried = entry.attempt_count > 0;
    if (status == not_started_after_terminal) {
      if (tried || entry.result_count != 0 || entry.rejected_result_count != 0 ||
          !entry.failure_code) {
        return false;
      }
      if (!ended) {
        if (*entry.failure_code == "public_search_provider_budget_exceeded") {
          derived = timeout;
        } else if (*entry.failure_code == "public_search_cancelled") {
          derived = cancelled;
        } else {
          return false;
        }
        ended = true;
      }
      continue;
    }
    if (ended || !tried) return false;
    if (status == completed_with_results) {
      if (entry.result_count == 0 || entry.failure_code) return false;
      ++completed;
    } else if (status == confirmed_no_results) {
      if (entry.result_count != 0 || entry.rejected_result_count != 0) return false;
      ++confirmed;
    } else if (status == result_rejected) {
      if (entry.result_count != 0 || entry.rejected_result_count == 0 || !entry.failure_code) {
        return false;
      }
      derived = status;
      ended = true;
    } else {
      if (entry.result_count != 0 || entry.rejected_result_count != 0 || !entry.failure_code) {
        return false;
      }
      derived = status;
      ended = true;
    }
  }
  if (derived) return receipt.terminal_status == *derived;
  Status expected = internal_failure;
  if (confirmed == plan_query_count) {
    expected = confirmed_no_results;
  } else if (!brave && confirmed > 0) {
    expected = confirmed_no_results;
  } else if (completed + confirmed == plan_query_count) {
    expected = completed_with_results;
  }
  return receipt.terminal_status == expected;
}

bool valid_selected_result_records(const ProviderResearchPlan& plan,
                                   PublicSearchProviderId provider,
                                   const std::vector<ProviderResultRecord>& selected) {
  std::map<std::string, std::string, std::less<>> digests;
  for (std::size_t i = 0; i < plan.queries.size() && i < plan.canonical_query_digests.size(); ++i) {
    digests.emplace(plan.queries[i].query_id, plan.canonical_query_digests[i]);
  }
  std::set<std::string> ids;
  std::set<std::pair<std::string, std::string>> destinations;
  std::set<std::pair<std::string, std::uint64_t>> orders;
  for (const ProviderResultRecord& record : selected) {
    const auto digest = digests.find(record.query_id);
    if (digest == digests.end() || digest->second != record.canonical_query_digest ||
        !valid_record_fields(provider, record) || !ids.insert(record.result_id).second ||
        !destinations.emplace(record.query_id, record.canonical_url).second ||
        !orders.emplace(record.query_id, record.provider_order).second) {
      return false;
    }
  }
  return true;
}

bool valid_single_query_result_records(const ProviderSingleQueryPlan& plan,
                                       PublicSearchProviderId provider,
                                       const std::vector<ProviderResultRecord>& selected) {
  std::set<std::string> ids;
  std::set<std::string> destinations;
  std::set<std::uint64_t> orders;
  for (const ProviderResultRecord& record : selected) {
    if (record.query_id != plan.query_id ||
        record.canonical_query_digest != plan.canonical_query_digest ||
        !valid_record_fields(provider, record) || !ids.insert(record.result_id).second ||
        !destinations.insert(record.canonical_url).second ||
        !orders.insert(record.provider_order).second) {
      return false;
    }
  }
  return true;
}

bool selected_records_match_query_ledger(const std::vector<ProviderQueryTerminalRecord>& ledger,
                                         const std::vector<ProviderResultRecord>& selected) {
  std::map<std::string, std::uint64_t, std::less<>> counts;
  for (const ProviderResultRecord& record : selected) ++counts[record.query_id];
  for (const ProviderQueryTerminalRecord& entry : ledger) {
    std::uint64_t count = 0;
    if (auto found = counts.find(entry.query_id); found != counts.end()) {
      count = found->second;
      counts.erase(found);
    }
    if (count != entry.result_count) return false;
  }
  return counts.empty();
}

bool verify_single_query_provider_contract(const ProviderSingleQueryPlan& plan,
                                           const std::vector<ProviderAttemptReceipt>& attempts,
                                           const ProviderCoordinatorReceipt& coordinator,
                                           const std::vector<ProviderResultRecord>& selected) {
  if (attempts.empty() || attempts.size() > 2 || coordinator.schema_version != 1 ||
      coordinator.provider_policy != kPolicy ||
      coordinator.query_plan_digest != plan.query_plan_digest ||
      coordinator.overall_deadline_digest != plan.overall_deadline_digest ||
      coordinator.coordinator_reserve_ms != 0 ||
      coordinator.minimum_canonical_result_count != plan.minimum_canonical_result_count ||
      !digests_match(attempts, coordinator) || coordinator.elapsed_ms > plan.overall_timeout_ms) {
    return false;
  }
  for (std::size_t i = 0; i < attempts.size(); ++i) {
    const ProviderAttemptReceipt& attempt = attempts[i];
    const std::uint64_t budget = i == 0 ? plan.duckduckgo_budget_ms : plan.brave_budget_ms;
    const auto cleanup = i == 0 ? ProviderOwnedResourceCleanupStatus::not_required
                                : ProviderOwnedResourceCleanupStatus::verified;
    if (attempt.query_terminal_ledger.size() != 1 || !has_position_identity(attempt, i) ||
        attempt.query_plan_digest != plan.query_plan_digest ||
        attempt.retry_contract_digest != plan.retry_contract_digest ||
        attempt.overall_deadline_digest != plan.overall_deadline_digest ||
        attempt.canonical_query_digests != std::vector<std::string>{plan.canonical_query_digest} ||
        attempt.assigned_provider_budget_ms != budget || attempt.elapsed_ms > budget ||
        attempt.limits.max_results != plan.max_results ||
        attempt.limits.max_retries != plan.max_retries) {
      return false;
    }
    const ProviderQueryTerminalRecord& entry = attempt.query_terminal_ledger[0];
    if (entry.query_id != plan.query_id ||
        entry.canonical_query_digest != plan.canonical_query_digest ||
        entry.result_count > plan.max_results || entry.result_count != attempt.result_count ||
        attempt.canonical_result_set_digest.has_value() != (entry.result_count > 0) ||
        attempt.owned_resource_cleanup_status != cleanup) {
      return false;
    }
  }

  const ProviderAttemptReceipt& primary = attempts[0];
  const std::optional<ProviderFallbackReason> reason = fallback_reason_for(
      primary.terminal_status, primary.result_count, plan.minimum_canonical_result_count);
  if (reason) {
    if (attempts.size() != 2 || coordinator.fallback_reason != reason) return false;
  } else if (attempts.size() != 1 || coordinator.fallback_reason ||
             coordinator.selected_provider != PublicSearchProviderId::duckduckgo_lite) {
    return false;
  }

  if (coordinator.final_disposition == ProviderCoordinatorDisposition::selected) {
    if (!coordinator.selected_provider) return false;
    const ProviderAttemptReceipt* chosen =
        first_with_provider(attempts, *coordinator.selected_provider);
    if (chosen == nullptr || chosen->terminal_status != completed_with_results ||
        chosen->result_count < plan.minimum_canonical_result_count ||
        chosen->result_count != selected.size()) {
      return false;
    }
    const std::optional<std::string> digest = canonical_result_set_digest(selected);
    if (chosen->canonical_result_set_digest != digest ||
        coordinator.selected_result_set_digest != digest) {
      return false;
    }
    return valid_single_query_result_records(plan, *coordinator.selected_provider, selected);
  }
  if (coordinator.final_disposition == ProviderCoordinatorDisposition::confirmed_no_results) {
    return !coordinator.selected_provider && attempts.size() == 2 && selected.empty() &&
           !coordinator.selected_result_set_digest &&
           std::ranges::all_of(attempts, is_no_results_attempt);
  }
  return false;
}

}  // namespace vask::execution::web::provider
