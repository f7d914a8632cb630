#include "execution/postconditions/expectation_set.hpp"

#include <algorithm>
#include <utility>

#include "execution/arguments/identity_text.hpp"
#include "foundation/digest.hpp"
#include "foundation/json_writer.hpp"

namespace vask::execution::postconditions {

namespace {

using routing::SemanticPostcondition;

bool is_expectation_identity(std::string_view text) {
  return arguments::is_identity_text(text, kMaxPostconditionIdentityBytes);
}

bool strictly_ascending(const std::vector<SemanticPostcondition>& checks) {
  return std::adjacent_find(checks.begin(), checks.end(), [](auto before, auto after) {
           return before >= after;
         }) == checks.end();
}

}  // namespace

PostconditionResult<PostconditionExpectationSet> PostconditionExpectationSet::make(
    std::string verifier_id, std::string capability_id,
    std::vector<SemanticPostcondition> required_checks, foundation::Json expected) {
  std::sort(required_checks.begin(), required_checks.end());
  required_checks.erase(std::unique(required_checks.begin(), required_checks.end()),
                        required_checks.end());
  if (required_checks.empty()) {
    required_checks.push_back(SemanticPostcondition::required_capabilities_preserved);
  }
  PostconditionExpectationSet set;
  set.verifier_id = std::move(verifier_id);
  set.capability_id = std::move(capability_id);
  set.required_checks = std::move(required_checks);
  set.expected = std::move(expected);
  PostconditionStatus valid = set.validate();
  if (!valid) return std::unexpected(std::move(valid.error()));
  return set;
}

PostconditionStatus PostconditionExpectationSet::validate() const {
  if (schema_version != 1) {
    return std::unexpected("postcondition expectation schema is unsupported");
  }
  if (!is_expectation_identity(verifier_id) || !is_expectation_identity(capability_id)) {
    return std::unexpected("postcondition expectation identity is invalid");
  }
  if (required_checks.empty() || !strictly_ascending(required_checks) || !expected.is_object()) {
    return std::unexpected("postcondition expectation set is invalid");
  }
  if (canonical_json_bytes(*this).size() > kMaxPostconditionCanonicalBytes) {
    return std::unexpected("postcondition expectation set exceeds its safe bound");
  }
  return {};
}

PostconditionResult<std::string> PostconditionExpectationSet::digest() const {
  PostconditionStatus valid = validate();
  if (!valid) return std::unexpected(std::move(valid.error()));
  return foundation::sha256_hex(canonical_json_bytes(*this));
}

std::string canonical_json_bytes(const PostconditionExpectationSet& set) {
  return foundation::canonical_json_string(foundation::write_json_value(set));
}

}  // namespace vask::execution::postconditions
