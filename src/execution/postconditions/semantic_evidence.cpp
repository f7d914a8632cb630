#include "execution/postconditions/semantic_evidence.hpp"

#include <string_view>
#include <utility>

#include "execution/arguments/identity_text.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::postconditions {

namespace {

constexpr std::string_view kInvalid = "postcondition evidence is invalid";

// The observation's boolean member `key`; absent when the observation is not an object or the
// member is missing or not a boolean.
std::optional<bool> observed_flag(const foundation::Json& observed, const char* key) {
  if (!observed.is_object()) return std::nullopt;
  const auto member = observed.find(key);
  if (member == observed.end() || !member->is_boolean()) return std::nullopt;
  return member->get<bool>();
}

// The structural triple is present together or absent together, and all true when present in
// verified evidence.
bool triple_consistent(const SemanticPostconditionEvidence& evidence) {
  const bool artifact = evidence.artifact_created.has_value();
  const bool proposal = evidence.proposal_matched.has_value();
  const bool structure = evidence.requested_structure_matched.has_value();
  if (!artifact) return !proposal && !structure;
  if (!proposal || !structure) return false;
  return !evidence.verified || (*evidence.artifact_created && *evidence.proposal_matched &&
                                *evidence.requested_structure_matched);
}

bool failure_detail_acceptable(const PostconditionFailureDetail& detail) {
  if (!arguments::is_identity_text(detail.code, kMaxFailureDetailBytes)) return false;
  return !detail.field || arguments::is_identity_text(*detail.field, kMaxFailureDetailBytes);
}

}  // namespace

PostconditionResult<SemanticPostconditionEvidence>
SemanticPostconditionEvidence::from_capability_evidence(
    const PostconditionExpectationSet& expectations, PostconditionEvidence evidence) {
  if (evidence.verifier_id != expectations.verifier_id) {
    return std::unexpected("postcondition evidence came from a different verifier");
  }
  PostconditionResult<std::string> expectation_digest = expectations.digest();
  if (!expectation_digest) return std::unexpected(std::move(expectation_digest.error()));

  SemanticPostconditionEvidence semantic;
  semantic.verifier_id = std::move(evidence.verifier_id);
  semantic.expectation_digest = std::move(*expectation_digest);
  semantic.expected = expectations.expected;
  semantic.artifact_created = observed_flag(evidence.observed, "artifactCreated");
  semantic.proposal_matched = observed_flag(evidence.observed, "proposalMatched");
  semantic.requested_structure_matched =
      observed_flag(evidence.observed, "requestedStructureMatched");
  semantic.visual_qualification_passed =
      observed_flag(evidence.observed, "visualQualificationPassed");
  semantic.observed = std::move(evidence.observed);
  semantic.passed = evidence.verified;
  semantic.verified = evidence.verified;
  if (!evidence.verified) {
    semantic.failures.push_back({"semantic_postcondition_failed", "observed"});
  }
  PostconditionStatus valid = semantic.validate();
  if (!valid) return std::unexpected(std::move(valid.error()));
  return semantic;
}

PostconditionStatus SemanticPostconditionEvidence::validate() const {
  const bool triple = triple_consistent(*this);
  if (schema_version != 1 ||
      !arguments::is_identity_text(verifier_id, kMaxPostconditionIdentityBytes) ||
      !arguments::is_lower_hex_digest(expectation_digest) || !expected.is_object() ||
      !observed.is_object() || passed != verified || failures.size() > kMaxPostconditionFailures ||
      !triple) {
    return std::unexpected(std::string(kInvalid));
  }
  if (passed) {
    if (!failures.empty() || visual_qualification_passed == false) {
      return std::unexpected(std::string(kInvalid));
    }
  } else {
    if (failures.empty()) return std::unexpected(std::string(kInvalid));
    for (const PostconditionFailureDetail& detail : failures) {
      if (!failure_detail_acceptable(detail)) {
        return std::unexpected("postcondition failure detail is invalid");
      }
    }
  }
  if (canonical_json_bytes(*this).size() > kMaxPostconditionCanonicalBytes) {
    return std::unexpected("postcondition evidence exceeds its safe bound");
  }
  return {};
}

PostconditionResult<std::string> SemanticPostconditionEvidence::digest() const {
  PostconditionStatus valid = validate();
  if (!valid) return std::unexpected(std::move(valid.error()));
  return foundation::sha256_hex(canonical_json_bytes(*this));
}

std::string canonical_json_bytes(const SemanticPostconditionEvidence& evidence) {
  return foundation::canonical_json_string(evidence.to_json_value());
}

}  // namespace vask::execution::postconditions
