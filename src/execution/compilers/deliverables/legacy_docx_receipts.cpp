#include "execution/compilers/deliverables/legacy_docx_receipts.hpp"

#include <array>
#include <limits>
#include <set>

#include "execution/compilers/deliverable_requests/tool_resolution_diagnostic.hpp"
#include "execution/compilers/deliverables/deliverable_verifier.hpp"
#include "execution/compilers/deliverables/executive_docx_resolution.hpp"
#include "execution/compilers/deliverables/resolved_deliverable_arguments.hpp"
#include "execution/postconditions/semantic_evidence.hpp"
#include "foundation/json_semantics.hpp"

namespace vask::execution::compilers {
namespace {

using foundation::Json;

constexpr std::string_view kDocxVerifierId = "deliverables.docx.postcondition.v1";
constexpr std::string_view kDocxExecutorId = "deliverables.docx.native.v1";

bool has_exactly(const Json& object, std::initializer_list<std::string_view> names) {
  if (!object.is_object() || object.size() != names.size()) return false;
  for (std::string_view name : names) {
    if (!object.contains(std::string(name))) return false;
  }
  return true;
}

bool unsigned_equals(const Json& object, const char* name, std::uint64_t value) {
  const auto found = object.find(name);
  return found != object.end() && found->is_number_unsigned() && found->get<std::uint64_t>() == value;
}

bool is_true(const Json& object, const char* name) {
  const auto found = object.find(name);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

bool text_equals(const Json& object, const char* name, std::string_view value) {
  const auto found = object.find(name);
  return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == value;
}

std::optional<Json> stored_observation(const postconditions::PostconditionExpectationSet& older,
                                       const std::string& older_digest,
                                       const receipts::NativeReceipt& receipt,
                                       std::string_view verifier_id) {
  if (!receipt.postcondition_evidence) return std::nullopt;
  if (receipt.schema_version == 3) {
    auto evidence =
        postconditions::SemanticPostconditionEvidence::from_json_value(*receipt.postcondition_evidence);
    if (!evidence || !evidence->validate() || !evidence->passed ||
        evidence->verifier_id != verifier_id || evidence->expectation_digest != older_digest ||
        !foundation::json_equal(evidence->expected, older.expected)) {
      return std::nullopt;
    }
    return evidence->observed;
  }
  if (receipt.expectation_digest || receipt.evidence_digest) return std::nullopt;
  auto evidence = postconditions::PostconditionEvidence::from_json_value(*receipt.postcondition_evidence);
  if (!evidence || !evidence->verified || evidence->verifier_id != verifier_id) return std::nullopt;
  return evidence->observed;
}

}  // namespace

bool object_has_exact_fields(const Json& object) {
  return has_exactly(object, {"contentDigest", "sectionCount", "tableCount", "sourceLinkCount",
                              "sourceSectionCount", "sourceLinksMatched", "pageCount",
                              "contentMatched"});
}

std::optional<postconditions::LegacyReceiptRebinding> legacy_docx_verified_migration(
    const postconditions::PostconditionExpectationSet& current,
    const receipts::NativeReceipt& receipt) {
  if (!current.expected.is_object() || !current.expected.contains("document")) return std::nullopt;
  const Json& document = current.expected.at("document");
  if (!has_exactly(document, {"contentDigest", "sectionCount", "tableCount", "sourceLinkCount",
                              "sourceSectionCount", "pageBreakCount"}) ||
      !document.at("pageBreakCount").is_number_unsigned()) {
    return std::nullopt;
  }
  const std::uint64_t breaks = document.at("pageBreakCount").get<std::uint64_t>();
  if (breaks == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
  const std::uint64_t pages = breaks + 1;

  postconditions::PostconditionExpectationSet older = current;
  foundation::json_swap_remove(older.expected, "requestedStructure");
  Json& older_document = older.expected["document"];
  foundation::json_swap_remove(older_document, "pageBreakCount");
  older_document["pageCount"] = pages;
  if (!older.validate()) return std::nullopt;
  auto older_digest = older.digest();
  if (!older_digest) return std::nullopt;

  if (!receipt.native_result) return std::nullopt;
  const Json& result = *receipt.native_result;
  if (!has_exactly(result, {"canonicalPath", "format", "byteCount", "contentSha256", "artifactId",
                            "displayName", "created", "reopened", "compilerId", "openedInOffice",
                            "pageCount"}) ||
      !text_equals(result, "format", "docx") || !is_true(result, "created") ||
      !is_true(result, "reopened") || !result.at("byteCount").is_number_unsigned() ||
      result.at("byteCount").get<std::uint64_t>() == 0 || !result.at("compilerId").is_string() ||
      result.at("compilerId").get_ref<const std::string&>().empty() ||
      !unsigned_equals(result, "pageCount", pages)) {
    return std::nullopt;
  }

  const std::optional<Json> observed =
      stored_observation(older, *older_digest, receipt, current.verifier_id);
  if (!observed || !observed->is_object()) return std::nullopt;
  static const std::set<std::string> kRequired{
      "canonicalPath", "contentSha256", "byteCount",      "artifactId",        "displayName",
      "regularFile",   "reopened",      "format",         "openedInOffice",    "pageCount",
      "semanticInspection"};
  for (const std::string& name : kRequired) {
    if (!observed->contains(name)) return std::nullopt;
  }
  for (auto member = observed->begin(); member != observed->end(); ++member) {
    if (!kRequired.contains(member.key()) && member.key() != "requestedStructureInspection" &&
        member.key() != "evidenceInspection") {
      return std::nullopt;
    }
  }
  const Json& semantic = observed->at("semanticInspection");
  if (!text_equals(*observed, "format", "docx") || !is_true(*observed, "regularFile") ||
      !is_true(*observed, "reopened") || !unsigned_equals(*observed, "pageCount", pages) ||
      !object_has_exact_fields(semantic) || !unsigned_equals(semantic, "pageCount", pages)) {
    return std::nullopt;
  }

  Json restated = result;
  foundation::json_swap_remove(restated, "pageCount");
  restated["pageBreakCount"] = breaks;
  return postconditions::LegacyReceiptRebinding{std::move(older), std::move(restated)};
}

postconditions::PostconditionResult<std::optional<postconditions::LegacyReceiptRebinding>>
DeliverableVerifier::normalize_legacy_verified_receipt(
    const postconditions::PostconditionExpectationSet& current,
    const effects::EffectDescriptorV0& effect,
    const arguments::ResolvedExecutionArguments& arguments,
    const receipts::NativeReceipt& receipt) const {
  const std::string resolver_id = std::string(kExecutiveDocxCapabilityId) + ".resolver.v1";
  const bool identities_match =
      verifier_id_ == kDocxVerifierId && effect.capability_id == kExecutiveDocxCapabilityId &&
      effect.operation == kExportExecutiveDocxOperation &&
      arguments.capability_id == kExecutiveDocxCapabilityId &&
      arguments.operation == kExportExecutiveDocxOperation &&
      current.capability_id == kExecutiveDocxCapabilityId &&
      current.verifier_id == kDocxVerifierId && receipt.capability_id == kExecutiveDocxCapabilityId;
  if (!identities_match) return std::nullopt;
  const bool versioned = (receipt.schema_version == 2 || receipt.schema_version == 3) &&
                         receipt.native_executor_id == kDocxExecutorId &&
                         receipt.resource_resolver_id == resolver_id;
  const bool first_version = receipt.schema_version == 1 && !receipt.native_executor_id &&
                             !receipt.resource_resolver_id;
  if (!versioned && !first_version) return std::nullopt;
  if (receipt.status != receipts::NativeReceiptStatus::success ||
      (receipt.retry_state != "first_execution" && receipt.retry_state != "reconciled_verified")) {
    return std::nullopt;
  }
  auto read = read_resolved_deliverable(arguments.value);
  if (!read || !std::holds_alternative<ResolvedExecutiveDocx>(*read)) return std::nullopt;
  return legacy_docx_verified_migration(current, receipt);
}

}  // namespace vask::execution::compilers
