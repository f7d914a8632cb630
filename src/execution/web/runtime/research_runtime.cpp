#include "execution/web/runtime/research_runtime.hpp"

#include <chrono>
#include <utility>

#include "execution/postconditions/research_evidence.hpp"
#include "execution/web/planner/research_execution_output.hpp"
#include "execution/web/provider/coordinator/provider_policy.hpp"
#include "execution/web/provider/provider_contract.hpp"
#include "execution/web/runtime/research_capability.hpp"
#include "execution/web/runtime/research_projection.hpp"
#include "execution/web/runtime/web_capability_common.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"

namespace vask::execution::web::runtime {

namespace {

using foundation::Json;
using planner::ResearchQueryTerminalStatus;
using provider::ProviderAttemptTerminalStatus;

constexpr std::string_view kResearchVerifierId = "web.public.research.postcondition.v1";
constexpr std::string_view kPlanMissing = "public research plan is missing";

const Json* plan_member(const arguments::ResolvedExecutionArguments& arguments) {
  if (!arguments.value.is_object()) return nullptr;
  const auto found = arguments.value.find("plan");
  return found == arguments.value.end() ? nullptr : &*found;
}

direct::NativeExecutionFailure provider_failure_to_native(
    provider::ProviderCoordinatorFailure failed) {
  Json message = Json::object();
  message["diagnostic"] = failed.message;
  message["providerAttemptReceipts"] = foundation::write_json_value(failed.attempt_receipts);
  message["providerCoordinatorReceipt"] = foundation::write_json_value(failed.coordinator_receipt);
  return failure(std::move(failed.code), foundation::write_compact_json(message));
}

// The output's ledger against the selected provider's own, then every evidence record a member
// of the result set.
bool ledger_and_membership_hold(const planner::ResearchExecutionOutput& output) {
  const auto& receipt = *output.provider_coordinator_receipt;
  if (!receipt.selected_provider) {
    for (const auto& record : output.query_terminal_ledger) {
      if (record.terminal_status != ResearchQueryTerminalStatus::completed_no_results) return false;
    }
  } else {
    const provider::ProviderAttemptReceipt* selected = nullptr;
    for (const auto& attempt : output.provider_attempt_receipts) {
      if (attempt.provider_id == *receipt.selected_provider) {
        selected = &attempt;
        break;
      }
    }
    if (selected == nullptr ||
        selected->query_terminal_ledger.size() != output.query_terminal_ledger.size()) {
      return false;
    }
    for (std::size_t i = 0; i < output.query_terminal_ledger.size(); ++i) {
      const auto& ours = output.query_terminal_ledger[i];
      const auto& theirs = selected->query_terminal_ledger[i];
      if (ours.query_id != theirs.query_id || ours.attempt_count != theirs.attempt_count ||
          ours.failure_code) {
        return false;
      }
      const bool ours_empty =
          ours.terminal_status == ResearchQueryTerminalStatus::completed_no_results &&
          ours.retrieved_source_count == 0;
      const bool provider_empty =
          theirs.terminal_status == ProviderAttemptTerminalStatus::confirmed_no_results;
      const bool provider_results =
          theirs.terminal_status == ProviderAttemptTerminalStatus::completed_with_results;
      const bool with_evidence =
          ours.terminal_status == ResearchQueryTerminalStatus::completed_with_evidence &&
          ours.retrieved_source_count >= 1 && ours.retrieved_source_count <= theirs.result_count;
      // A query whose results all made no source is recorded as one without results.
      if (!((provider_empty && ours_empty) ||
            (provider_results && (with_evidence || ours_empty)))) {
        return false;
      }
    }
  }
  for (const auto& record : output.evidence) {
    bool member = false;
    for (const auto& result : output.provider_result_records) {
      if (provider_record_matches_source(result, record.query_id, record.source)) {
        member = true;
        break;
      }
    }
    if (!member) return false;
  }
  return true;
}

}  // namespace

PublicResearchExecutor::PublicResearchExecutor(provider::ProviderAdapters adapters,
                                               std::shared_ptr<const foundation::Clock> clock)
    : adapters_(std::move(adapters)), clock_(std::move(clock)) {}

std::string PublicResearchExecutor::executor_id() const { return "web.public.research.native.v1"; }

std::expected<Json, direct::NativeExecutionFailure> PublicResearchExecutor::execute(
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) const {
  if (effect.capability_id != kPublicResearchCapabilityId ||
      effect.operation != kResearchOperation) {
    return std::unexpected(
        failure("public_research_effect_mismatch", "public research received a mismatched effect"));
  }
  const Json* plan_value = plan_member(arguments);
  if (plan_value == nullptr) {
    return std::unexpected(failure("public_research_plan_missing", std::string(kPlanMissing)));
  }
  auto plan = foundation::read_json_value<planner::ResearchPlan>(*plan_value);
  if (!plan) {
    return std::unexpected(failure("public_research_plan_invalid",
                                   "public research plan is invalid: " + plan.error().message));
  }
  if (auto valid = plan->validate_internal(true, *clock_); !valid) {
    return std::unexpected(
        failure("public_research_plan_invalid", std::string(planner::message_of(valid.error()))));
  }
  const auto started = std::chrono::steady_clock::now();
  auto provider_plan = provider_plan_for_research(*plan);
  if (!provider_plan) {
    return std::unexpected(
        failure("public_research_provider_plan_invalid", provider_plan.error().message()));
  }
  const auto bound = effect_provider_plan_digest(effect.canonical_resources);
  if (!bound || *bound != provider_plan->query_plan_digest) {
    return std::unexpected(
        failure("public_research_provider_policy_mismatch",
                "the immutable effect does not bind the accepted provider plan"));
  }
  auto outcome = provider::execute_research_provider_policy(*provider_plan, nullptr, adapters_);
  if (!outcome) return std::unexpected(provider_failure_to_native(std::move(outcome.error())));
  if (!provider::verify_research_provider_contract(*provider_plan, outcome->attempt_receipts,
                                                   outcome->coordinator_receipt,
                                                   outcome->records)) {
    return std::unexpected(
        failure("public_research_provider_receipt_invalid",
                "the provider coordinator output failed native receipt verification"));
  }
  auto projected = project_coordinated_research(*plan, outcome->query_results, outcome->records);
  if (!projected) return std::unexpected(std::move(projected.error()));
  const std::uint64_t elapsed_ms =
      provider::whole_milliseconds(std::chrono::steady_clock::now() - started);

  auto output = planner::ResearchExecutionOutput::build_with_provider_receipts(
      *plan, std::move(projected->ledger), std::move(outcome->attempt_receipts),
      std::move(outcome->coordinator_receipt), std::move(outcome->records),
      std::move(projected->evidence), elapsed_ms, *clock_);
  if (!output) {
    return std::unexpected(failure("public_research_result_invalid",
                                   std::string(planner::message_of(output.error()))));
  }
  return foundation::write_json_value(*output);
}

PublicResearchVerifier::PublicResearchVerifier(std::shared_ptr<const foundation::Clock> clock)
    : clock_(std::move(clock)) {}

std::string_view PublicResearchVerifier::verifier_id() const { return kResearchVerifierId; }

postconditions::PostconditionResult<postconditions::PostconditionExpectationSet>
PublicResearchVerifier::expectations(
    std::span<const routing::SemanticPostcondition> required_checks,
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) const {
  const Json* plan_value = plan_member(arguments);
  if (plan_value == nullptr) return std::unexpected(std::string(kPlanMissing));
  auto plan = foundation::read_json_value<planner::ResearchPlan>(*plan_value);
  if (!plan) return std::unexpected(plan.error().message);
  if (auto valid = plan->validate_internal(true, *clock_); !valid) {
    return std::unexpected(std::string(planner::message_of(valid.error())));
  }
  auto provider_plan = provider_plan_for_research(*plan);
  if (!provider_plan) return std::unexpected(provider_plan.error().message());

  Json proposition_ids = Json::array();
  for (const auto& proposition : plan->propositions) {
    proposition_ids.push_back(proposition.proposition_id);
  }
  Json expected = Json::object();
  expected["planId"] = plan->plan_id;
  expected["propositionIds"] = std::move(proposition_ids);
  expected["providerPlanDigest"] = provider_plan->query_plan_digest;
  expected["requiredChecks"] =
      Json::array({"coverage", "sourceDiversity", "freshness", "citationBindings"});
  return postconditions::PostconditionExpectationSet::make(
      std::string(kResearchVerifierId), effect.capability_id,
      {required_checks.begin(), required_checks.end()}, std::move(expected));
}

postconditions::PostconditionResult<postconditions::PostconditionEvidence>
PublicResearchVerifier::verify(const effects::EffectDescriptorV0& effect,
                               const arguments::ResolvedExecutionArguments& arguments,
                               const Json& native_result) const {
  const Json* plan_value = plan_member(arguments);
  if (plan_value == nullptr) return std::unexpected(std::string(kPlanMissing));
  auto plan = foundation::read_json_value<planner::ResearchPlan>(*plan_value);
  if (!plan) return std::unexpected(plan.error().message);

  auto output = foundation::read_json_value<planner::ResearchExecutionOutput>(native_result);
  std::optional<postconditions::ResearchPostconditionEvidence> retrieval;
  if (output) {
    if (auto checked = postconditions::verify_research_output(*plan, *output, *clock_)) {
      retrieval = std::move(*checked);
    }
  }
  auto provider_plan = provider_plan_for_research(*plan);

  bool verified = false;
  if (output && provider_plan && output->provider_coordinator_receipt) {
    const auto bound = effect_provider_plan_digest(effect.canonical_resources);
    verified = bound && *bound == provider_plan->query_plan_digest &&
               provider::verify_research_provider_contract(
                   *provider_plan, output->provider_attempt_receipts,
                   *output->provider_coordinator_receipt, output->provider_result_records) &&
               ledger_and_membership_hold(*output);
  }
  if (effect.capability_id != kPublicResearchCapabilityId) verified = false;
  if (!plan->validate_internal(true, *clock_) || !retrieval) verified = false;

  Json observed = Json::object();
  observed["completionStatus"] =
      output ? Json(std::string(foundation::enum_text(output->completion_status))) : Json(nullptr);
  observed["failureCode"] =
      output && output->failure_code ? Json(*output->failure_code) : Json(nullptr);
  observed["coverage"] = output ? foundation::write_json_value(output->coverage) : Json(nullptr);
  observed["retrievalVerification"] =
      retrieval ? foundation::write_json_value(*retrieval) : Json(nullptr);
  observed["providerCoordinatorReceiptDigest"] =
      output && output->provider_coordinator_receipt
          ? Json(output->provider_coordinator_receipt->digest())
          : Json(nullptr);
  return postconditions::PostconditionEvidence{std::string(kResearchVerifierId), verified,
                                               std::move(observed)};
}

}  // namespace vask::execution::web::runtime
