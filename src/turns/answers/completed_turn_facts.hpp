// The trusted facts a completed turn carries forward: its prompt, a presented selection, research
// findings, native results, public sources and its answer, each made by a verifying constructor
// and bound to the turn's persisted evidence. Any disagreement with that evidence fails the turn.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "execution/receipts/native_receipt.hpp"
#include "execution/web/retrieval/source_evidence.hpp"
#include "foundation/json.hpp"
#include "routing/facts/presented_selection.hpp"
#include "routing/facts/trusted_fact.hpp"
#include "routing/facts/trusted_fact_set.hpp"
#include "turns/chat_turn_error.hpp"
#include "turns/submit_request.hpp"

namespace vask::turns::answers {

// The facts of a research turn, made from its last successful "web.public.research" receipt and
// its validated semantic evidence mapping.
struct ResearchTurnFacts {
  std::vector<routing::facts::TrustedFact> research_list;  // propositions, then ranked candidates
  std::vector<routing::facts::TrustedFact> observations;   // the referenced ones first
  std::size_t referenced_observation_count = 0;
};

// Validates a research receipt's result against the turn's mapping and persisted public sources
// and makes the research facts. Errors are turn errors at stage "trusted_fact_persistence".
class ResearchFactVerifier {
 public:
  virtual ~ResearchFactVerifier() = default;
  virtual std::expected<ResearchTurnFacts, ChatTurnError> research_facts(
      std::string_view turn_id, const execution::receipts::NativeReceipt& research_receipt,
      const foundation::Json& research_mapping,
      std::span<const vask::execution::web::retrieval::PublicSourceEvidence> public_sources) const = 0;
};

struct CompletedTurnFactInputs {
  const SubmitChatTurnRequest& request;
  std::span<const routing::facts::TrustedFact> verified_user_facts = {};
  std::optional<std::string_view> answer = std::nullopt;  // the sanitised final answer
  std::span<const execution::receipts::NativeReceipt> native_receipts = {};  // execution order
  std::span<const vask::execution::web::retrieval::PublicSourceEvidence> public_sources = {};
  const foundation::Json* research_mapping = nullptr;
  const routing::facts::TrustedPresentedSelection* presented_selection = nullptr;
};

struct CompletedTurnFactSet {
  routing::facts::TrustedFactSet set;
  std::string digest;
};

// The turn's fact set and its digest. At most 64 facts and 65,536 bytes of JSON: unprotected
// facts (verified user facts, unreferenced observations, native results, public sources) are
// dropped from the end to fit; the prompt, selection and research facts never are, though the
// prompt fact takes its digest form when they alone do not fit. Errors carry the turn id and the
// stage "trusted_fact_persistence".
std::expected<CompletedTurnFactSet, ChatTurnError> trusted_fact_set_for_completed_turn(
    const CompletedTurnFactInputs& inputs, const ResearchFactVerifier& research);

// The "user_prompt_digest" fact that stands for a prompt the prompt constructor refuses or that
// does not fit the set.
routing::facts::FactResult<routing::facts::TrustedFact> user_prompt_digest_fact(
    std::string_view turn_id, std::string_view prompt);

}  // namespace vask::turns::answers
