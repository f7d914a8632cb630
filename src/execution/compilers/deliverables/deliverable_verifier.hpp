// The postcondition verifier of both Office deliverables. Before the call it states what the
// file must turn out to be (name, format, a summary of the content asked for, the requested
// structure and evidence contract, whether it was to be opened); after the call it trusts nothing
// the executor claims: it reads the file back from disk, digests it, checks the package and runs
// the content read-back again. Stateless besides its id.
#pragma once

#include <string>

#include "execution/postconditions/postcondition_verifier.hpp"

namespace vask::execution::compilers {

class DeliverableVerifier final : public postconditions::PostconditionVerifier {
 public:
  explicit DeliverableVerifier(std::string verifier_id) : verifier_id_(std::move(verifier_id)) {}

  std::string_view verifier_id() const override { return verifier_id_; }

  // {artifactIdentity, workbook | document, [evidenceContract], requestedStructure,
  // openAfterCreate}. Errors: "deliverable verifier arguments are invalid", "deliverable
  // filename is invalid", the workbook expectation's and the set's texts.
  postconditions::PostconditionResult<postconditions::PostconditionExpectationSet> expectations(
      std::span<const routing::SemanticPostcondition> required_checks,
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments) const override;

  // Evidence whose `verified` says whether the file on disk has the digest the executor reported.
  // A result that contradicts the arguments, or a file that fails its read-back, is an error.
  postconditions::PostconditionResult<postconditions::PostconditionEvidence> verify(
      const effects::EffectDescriptorV0& effect,
      const arguments::ResolvedExecutionArguments& arguments,
      const foundation::Json& native_result) const override;

  // Re-accepts a verified Word receipt of the older shape (a page count where the page-break
  // count stands now); nothing for every other receipt.
  postconditions::PostconditionResult<std::optional<postconditions::LegacyReceiptRebinding>>
  normalize_legacy_verified_receipt(const postconditions::PostconditionExpectationSet& current,
                                    const effects::EffectDescriptorV0& effect,
                                    const arguments::ResolvedExecutionArguments& arguments,
                                    const receipts::NativeReceipt& receipt) const override;

 private:
  std::string verifier_id_;
};

// The last component of `path`. Error: "deliverable filename is invalid" (none, or not UTF-8).
postconditions::PostconditionResult<std::string> required_path_filename(std::string_view path);

}  // namespace vask::execution::compilers
