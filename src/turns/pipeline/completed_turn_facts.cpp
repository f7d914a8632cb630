#include "turns/pipeline/completed_turn_facts.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "foundation/digest.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/answers/context_segments.hpp"

namespace vask::turns::pipeline {
namespace {

using routing::facts::FactResult;
using routing::facts::TrustedFact;
using routing::facts::TrustedFactErrorKind;

// The prompt as its digest: the form kept when the prompt itself is not a valid fact.
FactResult<TrustedFact> prompt_digest_fact(std::string_view turn_id, std::string_view prompt) {
  const std::string digest = foundation::sha256_hex(prompt);
  routing::facts::TrustedFactProvenance provenance;
  provenance.origin_turn_id = std::string(turn_id);
  provenance.source_kind = routing::facts::TrustedFactSourceKind::user_prompt;
  provenance.source_digest = digest;
  provenance.source_locator = "user_prompt";
  provenance.prompt_span = routing::facts::TrustedPromptSpan{
      0, static_cast<std::uint32_t>(std::min<std::size_t>(
             prompt.size(), std::numeric_limits<std::uint32_t>::max()))};
  provenance.verification_status = routing::facts::TrustedFactVerificationStatus::verified_user_span;
  routing::facts::TrustedFactValue value;
  value.alternative = routing::facts::TrustedFactValue::Identifier{digest};
  return TrustedFact::make("turn:" + std::string(turn_id), "user_prompt_digest", std::move(value),
                           std::move(provenance));
}

std::uint64_t unix_ms(const foundation::Clock& clock) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(clock.now_unix_ms(), 0));
}

}  // namespace

std::expected<CompletedTurnFacts, ChatTurnError> completed_turn_facts(
    const SubmitChatTurnRequest& request, std::vector<TrustedFact> user_facts,
    std::string_view answer, const foundation::Clock& clock) {
  const std::string& turn_id = request.turn_id;
  auto failure = [&](const routing::facts::TrustedFactError& error) {
    return std::unexpected(answers::trusted_fact_error(error, turn_id));
  };
  auto prompt = TrustedFact::verified_user_prompt(turn_id, request.prompt);
  if (!prompt) prompt = prompt_digest_fact(turn_id, request.prompt);
  if (!prompt) return failure(prompt.error());
  // Room for the prompt and the answer beside the user's numbers.
  if (user_facts.size() > 22) user_facts.resize(22);
  const std::uint64_t created_at_ms = unix_ms(clock);
  while (true) {
    std::vector<TrustedFact> facts = user_facts;
    facts.push_back(*prompt);
    if (!foundation::trim_white_space(answer).empty()) {
      std::vector<std::string> evidence;
      for (const auto& fact : facts) evidence.push_back(fact.provenance.source_digest);
      std::ranges::sort(evidence);
      evidence.erase(std::ranges::unique(evidence).begin(), evidence.end());
      auto output = TrustedFact::validated_model_output(turn_id, answer, std::move(evidence));
      if (output) {
        facts.push_back(std::move(*output));
      } else if (output.error().kind != TrustedFactErrorKind::BoundsExceeded) {
        return failure(output.error());
      }
    }
    auto set = routing::facts::TrustedFactSet::make(request.session_id, turn_id, created_at_ms,
                                                    std::move(facts));
    if (!set) {
      if (set.error().kind != TrustedFactErrorKind::BoundsExceeded || user_facts.empty()) {
        return failure(set.error());
      }
      user_facts.pop_back();
      continue;
    }
    auto digest = set->digest();
    if (!digest) return failure(digest.error());
    return CompletedTurnFacts{std::move(*set), std::move(*digest)};
  }
}

}  // namespace vask::turns::pipeline
