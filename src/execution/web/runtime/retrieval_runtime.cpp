#include "execution/web/runtime/retrieval_runtime.hpp"

#include <set>
#include <utility>

#include "execution/web/provider/coordinator/provider_policy.hpp"
#include "execution/web/provider/provider_contract.hpp"
#include "execution/web/runtime/retrieval_capability.hpp"
#include "execution/web/runtime/web_capability_common.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "url/url.hpp"

namespace vask::execution::web::runtime {

namespace {

using foundation::Json;
using provider::ProviderCoordinatorDisposition;

constexpr std::string_view kRetrievalVerifierId = "web.public.retrieve.postcondition.v1";

std::string text_of(const Json& object, std::string_view key) {
  if (!object.is_object()) return {};
  const auto found = object.find(std::string(key));
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

const Json* array_of(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(std::string(key));
  return found != object.end() && found->is_array() ? &*found : nullptr;
}

bool all_strings(const Json& object, std::initializer_list<std::string_view> keys) {
  if (!object.is_object()) return false;
  for (const std::string_view key : keys) {
    const auto found = object.find(std::string(key));
    if (found == object.end() || !found->is_string()) return false;
  }
  return true;
}

bool bounded_text(const std::string& text, std::size_t max_chars) {
  const std::size_t chars = foundation::count_scalar_values(text);
  return chars >= 1 && chars <= max_chars && !foundation::has_control_character(text);
}

template <class T>
std::vector<T> lenient_list(const Json& result, std::string_view key) {
  const Json* list = array_of(result, key);
  if (list == nullptr) return {};
  auto read = foundation::read_json_value<std::vector<T>>(*list);
  return read ? std::move(*read) : std::vector<T>{};
}

// Whether some result card, made into evidence at the source's own time, is the source.
bool source_matches_a_result(const Json& source, const Json& results) {
  auto read = foundation::read_json_value<retrieval::PublicSourceEvidence>(source);
  if (!read) return false;
  for (const Json& result : results) {
    auto snippet = foundation::read_json_value<retrieval::SearchResultSnippet>(result);
    if (!snippet) continue;
    const auto made = snippet->source_evidence_at(read->retrieved_at_unix_ms);
    if (made && made->canonical_url == read->canonical_url && made->title == read->title &&
        made->text == read->text) {
      return true;
    }
  }
  return false;
}

}  // namespace

PublicRetrievalExecutor::PublicRetrievalExecutor(provider::ProviderAdapters adapters)
    : adapters_(std::move(adapters)) {}

std::string PublicRetrievalExecutor::executor_id() const { return "web.public.retrieve.native.v1"; }

std::expected<Json, direct::NativeExecutionFailure> PublicRetrievalExecutor::execute(
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) const {
  if (effect.capability_id != kPublicRetrievalCapabilityId ||
      effect.operation != kRetrievalOperation) {
    return std::unexpected(
        failure("public_retrieval_effect_mismatch", "web retrieval received a mismatched effect"));
  }
  const std::string query = text_of(arguments.value, "query");
  auto plan = provider_plan_for_retrieval(arguments);
  if (!plan) {
    return std::unexpected(
        failure("public_retrieval_provider_plan_invalid", plan.error().message()));
  }
  const auto bound = effect_provider_plan_digest(effect.canonical_resources);
  if (!bound || *bound != plan->query_plan_digest) {
    return std::unexpected(
        failure("public_retrieval_provider_policy_mismatch",
                "the immutable effect does not bind the accepted provider plan"));
  }
  auto outcome = provider::execute_single_query_provider_policy(*plan, nullptr, adapters_);
  if (!outcome) {
    Json message = Json::object();
    message["diagnostic"] = outcome.error().message;
    message["providerAttemptReceipts"] =
        foundation::write_json_value(outcome.error().attempt_receipts);
    message["providerCoordinatorReceipt"] =
        foundation::write_json_value(outcome.error().coordinator_receipt);
    return std::unexpected(failure(outcome.error().code, foundation::write_compact_json(message)));
  }
  const auto& receipt = outcome->coordinator_receipt;
  Json result = Json::object();
  result["query"] = query;
  if (receipt.final_disposition == ProviderCoordinatorDisposition::confirmed_no_results) {
    result["engine"] = nullptr;
    result["results"] = Json::array();
    result["sourceCount"] = 0;
    result["sources"] = Json::array();
  } else {
    if (!receipt.selected_provider) {
      return std::unexpected(failure("public_retrieval_provider_selection_missing",
                                     "the provider coordinator returned no selected provider"));
    }
    if (outcome->adapter_results.empty()) {
      return std::unexpected(failure("public_retrieval_selected_batch_empty",
                                     "the selected provider batch contained no canonical results"));
    }
    Json sources = Json::array();
    for (const auto& snippet : outcome->adapter_results) {
      if (auto source = snippet.source_evidence_at(foundation::unix_time_ms_u64())) {
        sources.push_back(foundation::write_json_value(*source));
      }
    }
    result["engine"] = std::string(foundation::enum_text(*receipt.selected_provider));
    result["results"] = foundation::write_json_value(outcome->adapter_results);
    result["sourceCount"] = sources.size();
    result["sources"] = std::move(sources);
  }
  result["providerAttemptReceipts"] = foundation::write_json_value(outcome->attempt_receipts);
  result["providerCoordinatorReceipt"] = foundation::write_json_value(receipt);
  result["providerResultRecords"] = foundation::write_json_value(outcome->records);
  return result;
}

std::string_view PublicRetrievalVerifier::verifier_id() const { return kRetrievalVerifierId; }

postconditions::PostconditionResult<postconditions::PostconditionExpectationSet>
PublicRetrievalVerifier::expectations(
    std::span<const routing::SemanticPostcondition> required_checks,
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments) const {
  if (!all_strings(arguments.value, {"query"})) {
    return std::unexpected(std::string("public retrieval query is missing"));
  }
  auto plan = provider_plan_for_retrieval(arguments);
  if (!plan) return std::unexpected(plan.error().message());
  Json expected = Json::object();
  expected["querySha256"] = foundation::sha256_hex(text_of(arguments.value, "query"));
  const auto max_results = arguments.value.find("maxResults");
  expected["maximumResults"] = max_results != arguments.value.end() ? *max_results : Json(nullptr);
  expected["providerPlanDigest"] = plan->query_plan_digest;
  expected["requiredSourceFields"] =
      Json::array({"title", "canonicalUrl", "canonicalOrigin", "destinationBinding", "textDigest"});
  return postconditions::PostconditionExpectationSet::make(
      std::string(kRetrievalVerifierId), effect.capability_id,
      {required_checks.begin(), required_checks.end()}, std::move(expected));
}

postconditions::PostconditionResult<postconditions::PostconditionEvidence>
PublicRetrievalVerifier::verify(const effects::EffectDescriptorV0& effect,
                                const arguments::ResolvedExecutionArguments& arguments,
                                const Json& native_result) const {
  const std::string engine = text_of(native_result, "engine");
  const Json* results_list = array_of(native_result, "results");
  const Json* sources_list = array_of(native_result, "sources");
  const Json results = results_list ? *results_list : Json::array();
  const Json sources = sources_list ? *sources_list : Json::array();
  const auto attempts =
      lenient_list<provider::ProviderAttemptReceipt>(native_result, "providerAttemptReceipts");
  const auto records =
      lenient_list<provider::ProviderResultRecord>(native_result, "providerResultRecords");
  std::optional<provider::ProviderCoordinatorReceipt> receipt;
  if (native_result.is_object() && native_result.contains("providerCoordinatorReceipt")) {
    if (auto read = foundation::read_json_value<provider::ProviderCoordinatorReceipt>(
            native_result["providerCoordinatorReceipt"])) {
      receipt = std::move(*read);
    }
  }
  const std::uint64_t max_results =
      non_negative_integer_member(arguments.value, "maxResults").value_or(0);
  const auto plan = provider_plan_for_retrieval(arguments);

  Json result_digests = Json::array();
  for (const Json& result : results) {
    if (!all_strings(result, {"title", "url", "snippet"})) continue;
    const Json triple = Json::array({result["title"], result["url"], result["snippet"]});
    result_digests.push_back(foundation::sha256_hex(foundation::write_compact_json(triple)));
  }
  Json source_digests = Json::array();
  for (const Json& source : sources) {
    if (all_strings(source, {"textDigest"})) source_digests.push_back(source["textDigest"]);
  }

  const auto verdict = [&]() {
    // Provider contract.
    if (!plan || !receipt) return false;
    const auto bound = effect_provider_plan_digest(effect.canonical_resources);
    if (!bound || *bound != plan->query_plan_digest) return false;
    if (!provider::verify_single_query_provider_contract(*plan, attempts, *receipt, records)) {
      return false;
    }
    const bool no_results =
        receipt->final_disposition == ProviderCoordinatorDisposition::confirmed_no_results;
    if (no_results) {
      if (!engine.empty()) return false;
    } else if (receipt->final_disposition != ProviderCoordinatorDisposition::selected ||
               !receipt->selected_provider ||
               engine != foundation::enum_text(*receipt->selected_provider)) {
      return false;
    }
    // Counts.
    if (no_results) {
      const auto count = native_result.find("sourceCount");
      if (!results.empty() || !sources.empty() || !records.empty() ||
          count == native_result.end() || !count->is_number_integer() || *count != 0) {
        return false;
      }
    } else if ((engine != "duckduckgo_lite" && engine != "brave_search") || results.empty() ||
               results.size() > 8 || results.size() > max_results ||
               result_digests.size() != results.size() || sources.empty() ||
               source_digests.size() != sources.size()) {
      return false;
    }
    // Identity and the echoed query.
    if (effect.capability_id != kPublicRetrievalCapabilityId) return false;
    const std::string echoed = text_of(native_result, "query");
    if (!all_strings(arguments.value, {"query"}) || echoed != text_of(arguments.value, "query") ||
        !bounded_text(echoed, 500)) {
      return false;
    }
    for (const Json& result : results) {
      const std::string url = text_of(result, "url");
      if (!all_strings(result, {"title", "url", "snippet"}) ||
          !bounded_text(text_of(result, "title"), 180) || url.size() < 8 ||
          !url.starts_with("https://") || !bounded_text(text_of(result, "snippet"), 420)) {
        return false;
      }
    }
    const auto count = native_result.find("sourceCount");
    if (count == native_result.end() || !count->is_number_integer() || *count < 0 ||
        count->get<std::uint64_t>() != sources.size()) {
      return false;
    }
    std::set<std::string> record_urls;
    for (const auto& record : records) record_urls.insert(record.canonical_url);
    for (const Json& source : sources) {
      const std::string text = text_of(source, "text");
      const std::string canonical_url = text_of(source, "canonicalUrl");
      if (text.empty() || foundation::sha256_hex(text) != text_of(source, "textDigest") ||
          canonical_url.size() <= 7 || !canonical_url.starts_with("https://") ||
          !record_urls.contains(canonical_url) || !source_matches_a_result(source, results)) {
        return false;
      }
    }
    return true;
  };

  const bool verified = verdict();
  Json observed = Json::object();
  observed["resultCount"] = results.size();
  observed["resultDigests"] = std::move(result_digests);
  observed["sourceCount"] = sources.size();
  observed["sourceDigests"] = std::move(source_digests);
  observed["providerCoordinatorReceiptDigest"] = receipt ? Json(receipt->digest()) : Json(nullptr);
  return postconditions::PostconditionEvidence{std::string(kRetrievalVerifierId), verified,
                                               std::move(observed)};
}

}  // namespace vask::execution::web::runtime
