#include "turns/answers/completed_turn_facts.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "execution/web/observations/public_evidence_id.hpp"
#include "foundation/clock.hpp"
#include "foundation/digest.hpp"
#include "turns/answers/context_segments.hpp"
#include "turns/evidence/turn_source_records.hpp"

namespace vask::turns::answers {
namespace {

using execution::receipts::NativeReceipt;
using execution::receipts::NativeReceiptStatus;
using routing::facts::FactResult;
using routing::facts::TrustedFact;
using routing::facts::TrustedFactErrorKind;
using routing::facts::TrustedFactSet;
using routing::facts::TrustedPresentedSelection;

constexpr std::string_view kStage = "trusted_fact_persistence";
constexpr std::string_view kResearchCapability = "web.public.research";
constexpr std::string_view kRetrieveCapability = "web.public.retrieve";
// The collection gates: room is kept for the prompt fact and the answer's fact.
constexpr std::size_t kCollectedFactBound = 24;
constexpr std::size_t kGatedListSize = 22;

using Failure = std::unexpected<ChatTurnError>;

Failure fail(std::string_view code, std::string_view turn_id, std::string_view message) {
  return Failure(ChatTurnError::make(code, kStage, turn_id, message));
}

bool succeeded(const NativeReceipt& receipt) {
  return receipt.status == NativeReceiptStatus::success;
}

// The facts collected so far, in collection order, and the ids that are never dropped.
struct Collection {
  std::vector<TrustedFact> facts;
  std::set<std::string> protected_ids;

  void add(TrustedFact fact, bool is_protected) {
    if (is_protected) protected_ids.insert(fact.fact_id);
    facts.push_back(std::move(fact));
  }
};

// The presented selection's fact: every cited URL must resolve to persisted sources that agree
// and pass their integrity check.
std::expected<TrustedFact, ChatTurnError> presented_selection_fact(
    std::string_view turn_id, const TrustedPresentedSelection& selection,
    std::span<const evidence::PublicSourceEvidence> sources) {
  std::set<std::string> urls;
  for (const auto& option : selection.options) {
    urls.insert(option.citation_urls.begin(), option.citation_urls.end());
  }
  std::set<std::string> digests;
  for (const std::string& url : urls) {
    const evidence::PublicSourceEvidence* first = nullptr;
    bool agree = true;
    for (const evidence::PublicSourceEvidence& source : sources) {
      if (source.canonical_url != url) continue;
      if (first == nullptr) first = &source;
      agree = agree && source.validate_integrity() && source == *first;
    }
    if (first == nullptr) {
      return fail("turn_presented_selection_source_missing", turn_id,
                  "a presented option citation has no current verified public source");
    }
    if (!agree) {
      return fail("turn_presented_selection_source_invalid", turn_id,
                  "a presented option citation is ambiguous or failed source integrity");
    }
    digests.insert(first->text_digest);
  }
  auto fact = TrustedFact::validated_presented_selection(
      turn_id, selection, std::vector<std::string>(digests.begin(), digests.end()));
  if (!fact) return Failure(trusted_fact_error(fact.error(), turn_id));
  return std::move(*fact);
}

// The evidence facts of a compact selection's options, each bound to the provider result record
// of its public-retrieve receipt and to the exact persisted source of that record.
std::expected<std::vector<TrustedFact>, ChatTurnError> public_result_evidence_facts(
    const CompletedTurnFactInputs& inputs, const TrustedPresentedSelection& selection) {
  const std::string_view turn_id = inputs.request.turn_id;
  using Authority = routing::facts::TrustedSelectionEvidenceAuthority;
  if (!selection.evidence_authority) {
    return fail("turn_compact_selection_authority_missing", turn_id,
                "the compact selection has no typed public-retrieve authority");
  }
  if (!std::holds_alternative<Authority::PublicRetrieveEffect>(
          selection.evidence_authority->alternative)) {
    return fail("turn_compact_selection_authority_invalid", turn_id,
                "the compact selection carries research authority");
  }
  const std::string& effect_id = selection.evidence_authority->identifier();
  const auto receipt = std::ranges::find_if(inputs.native_receipts, [&](const auto& candidate) {
    return candidate.capability_id == kRetrieveCapability && succeeded(candidate) &&
           candidate.effect_digest == effect_id;
  });
  if (receipt == inputs.native_receipts.end()) {
    return fail("turn_compact_selection_receipt_missing", turn_id,
                "the compact selection has no matching successful public-retrieve receipt");
  }
  std::vector<TrustedFact> facts;
  if (selection.options.empty()) return facts;
  if (!receipt->native_result) {
    return fail("turn_compact_selection_result_missing", turn_id,
                "the compact selection receipt has no native result");
  }
  const foundation::Json& result = *receipt->native_result;
  std::optional<std::vector<evidence::ProviderResultRecord>> records;
  if (result.is_object() && result.contains("providerResultRecords")) {
    auto read = foundation::read_json_value<std::vector<evidence::ProviderResultRecord>>(
        result.at("providerResultRecords"));
    if (read) records = std::move(*read);
  }
  if (!records) {
    return fail("turn_compact_selection_result_invalid", turn_id,
                "the compact selection provider result records are invalid");
  }
  if (!selection.result_set_digest) {
    return fail("turn_compact_selection_result_invalid", turn_id,
                "the compact selection has no selected result-set digest");
  }
  if (!selection.selected_provider) {
    return fail("turn_compact_selection_result_invalid", turn_id,
                "the compact selection has no selected provider");
  }
  for (const auto& option : selection.options) {
    const auto record = std::ranges::find(*records, option.canonical_result_id,
                                          &evidence::ProviderResultRecord::result_id);
    if (record == records->end()) {
      return fail("turn_compact_selection_result_missing", turn_id,
                  "a presented option has no selected provider result record");
    }
    std::optional<evidence::PublicSourceEvidence> source;
    for (const evidence::PublicSourceEvidence& candidate : inputs.public_sources) {
      if (candidate.canonical_url == record->canonical_url && candidate.text == record->snippet &&
          candidate.validate_integrity()) {
        source = candidate;
        break;
      }
    }
    if (!source) {
      return fail("turn_compact_selection_source_missing", turn_id,
                  "a presented option has no exact verified public source");
    }
    const std::string evidence_id = execution::web::observations::compact_public_evidence_id(
        record->result_id, source->text_digest);
    if (option.canonical_evidence_ids != std::vector<std::string>{evidence_id}) {
      return fail("turn_compact_selection_evidence_mismatch", turn_id,
                  "a presented option does not match its derived public evidence identity");
    }
    routing::facts::TrustedPublicResultEvidence evidence{
        .schema_version = 1,
        .canonical_result_id = record->result_id,
        .evidence_id = evidence_id,
        .canonical_url = record->canonical_url,
        .content_digest = source->text_digest,
        .provider = *selection.selected_provider,
        .retrieved_at_unix_ms = record->retrieved_at_unix_ms,
        .native_effect_id = effect_id,
        .exact_query_digest = record->canonical_query_digest,
        .selected_result_set_digest = *selection.result_set_digest};
    auto fact = TrustedFact::verified_public_result_evidence(turn_id, std::move(evidence));
    if (!fact) return Failure(trusted_fact_error(fact.error(), turn_id));
    facts.push_back(std::move(*fact));
  }
  return facts;
}

// The research facts of the last successful research receipt; none without one.
std::expected<ResearchTurnFacts, ChatTurnError> research_turn_facts(
    const CompletedTurnFactInputs& inputs, const ResearchFactVerifier& research) {
  const std::string_view turn_id = inputs.request.turn_id;
  const auto receipts = inputs.native_receipts;
  const auto last = std::find_if(receipts.rbegin(), receipts.rend(), [](const auto& receipt) {
    return receipt.capability_id == kResearchCapability && succeeded(receipt);
  });
  if (last == receipts.rend()) return ResearchTurnFacts{};
  if (inputs.research_mapping == nullptr) {
    return fail("turn_trusted_research_mapping_missing", turn_id,
                "a completed public research turn has no validated semantic evidence mapping");
  }
  return research.research_facts(turn_id, *last, *inputs.research_mapping,
                                 inputs.public_sources);
}

// Native results of successful non-research receipts while the list leaves room.
std::expected<void, ChatTurnError> add_native_results(const CompletedTurnFactInputs& inputs,
                                                      Collection& collection) {
  if (collection.facts.size() > kGatedListSize) return {};
  std::size_t to_examine = kCollectedFactBound - 1 - collection.facts.size();
  for (const NativeReceipt& receipt : inputs.native_receipts) {
    if (to_examine == 0) break;
    if (receipt.capability_id == kResearchCapability || !succeeded(receipt)) continue;
    --to_examine;
    if (!receipt.native_result) continue;
    auto fact = TrustedFact::verified_native_result(inputs.request.turn_id, receipt.receipt_id,
                                                    receipt.capability_id, *receipt.native_result);
    if (fact) {
      collection.add(std::move(*fact), false);
    } else if (fact.error().kind != TrustedFactErrorKind::BoundsExceeded) {
      return Failure(trusted_fact_error(fact.error(), inputs.request.turn_id));
    }
  }
  return {};
}

std::expected<void, ChatTurnError> add_public_sources(const CompletedTurnFactInputs& inputs,
                                                      Collection& collection) {
  if (collection.facts.size() > kGatedListSize) return {};
  const std::string_view turn_id = inputs.request.turn_id;
  const std::size_t room = kCollectedFactBound - 1 - collection.facts.size();
  for (std::size_t i = 0; i < std::min(room, inputs.public_sources.size()); ++i) {
    const evidence::PublicSourceEvidence* source = &inputs.public_sources[i];
    auto fact = TrustedFact::verified_public_source(turn_id, source->text_digest, source->title,
                                                    source->canonical_url);
    if (!fact) return Failure(trusted_fact_error(fact.error(), turn_id));
    collection.add(std::move(*fact), false);
  }
  return {};
}

// The answer's fact, bound to the source digests of the facts before it; none when it is left
// out.
std::expected<std::optional<TrustedFact>, ChatTurnError> model_output_fact(
    std::string_view turn_id, std::string_view answer, std::span<const TrustedFact> facts) {
  std::set<std::string> evidence;
  for (const TrustedFact& fact : facts) evidence.insert(fact.provenance.source_digest);
  auto fact = TrustedFact::validated_model_output(
      turn_id, answer, std::vector<std::string>(evidence.begin(), evidence.end()));
  if (fact) return std::optional<TrustedFact>(std::move(*fact));
  if (fact.error().kind == TrustedFactErrorKind::BoundsExceeded) return std::nullopt;
  return Failure(trusted_fact_error(fact.error(), turn_id));
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

}  // namespace

FactResult<TrustedFact> user_prompt_digest_fact(std::string_view turn_id,
                                                std::string_view prompt) {
  const std::string digest = foundation::sha256_hex(prompt);
  constexpr std::size_t kSpanMax = std::numeric_limits<std::uint32_t>::max();
  routing::facts::TrustedFactProvenance provenance{
      .origin_turn_id = std::string(turn_id),
      .source_kind = routing::facts::TrustedFactSourceKind::user_prompt,
      .source_digest = digest,
      .source_locator = "user_prompt",
      .prompt_span = routing::facts::TrustedPromptSpan{
          0, static_cast<std::uint32_t>(std::min(prompt.size(), kSpanMax))},
      .verification_status = routing::facts::TrustedFactVerificationStatus::verified_user_span,
      .evidence_digests = {}};
  return TrustedFact::make("turn:" + std::string(turn_id), "user_prompt_digest",
                           {routing::facts::TrustedFactValue::Identifier{digest}},
                           std::move(provenance));
}

std::expected<CompletedTurnFactSet, ChatTurnError> trusted_fact_set_for_completed_turn(
    const CompletedTurnFactInputs& inputs, const ResearchFactVerifier& research) {
  const SubmitChatTurnRequest& request = inputs.request;
  const std::string_view turn_id = request.turn_id;

  auto research_facts = research_turn_facts(inputs, research);
  if (!research_facts) return Failure(std::move(research_facts.error()));

  std::optional<TrustedFact> selection_fact;
  std::vector<TrustedFact> result_evidence;
  if (inputs.presented_selection != nullptr) {
    auto fact = presented_selection_fact(turn_id, *inputs.presented_selection,
                                         inputs.public_sources);
    if (!fact) return Failure(std::move(fact.error()));
    selection_fact = std::move(*fact);
    if (inputs.presented_selection->schema_version == 2) {
      auto facts = public_result_evidence_facts(inputs, *inputs.presented_selection);
      if (!facts) return Failure(std::move(facts.error()));
      result_evidence = std::move(*facts);
    }
  }

  auto prompt_fact = TrustedFact::verified_user_prompt(turn_id, request.prompt);
  bool prompt_in_digest_form = !prompt_fact;
  if (!prompt_fact) prompt_fact = user_prompt_digest_fact(turn_id, request.prompt);
  if (!prompt_fact) return Failure(trusted_fact_error(prompt_fact.error(), turn_id));

  const ResearchTurnFacts& found = *research_facts;
  const std::size_t claimed = found.research_list.size() + (selection_fact ? 1 : 0) +
                              found.referenced_observation_count + result_evidence.size() + 2;
  const std::size_t user_budget =
      claimed > kCollectedFactBound ? 0 : kCollectedFactBound - claimed;

  Collection collection;
  for (std::size_t i = 0; i < std::min(user_budget, inputs.verified_user_facts.size()); ++i) {
    collection.add(inputs.verified_user_facts[i], false);
  }
  collection.add(*prompt_fact, true);
  if (selection_fact) collection.add(*selection_fact, true);
  for (const TrustedFact& fact : result_evidence) collection.add(fact, true);
  for (const TrustedFact& fact : found.research_list) collection.add(fact, true);
  // Referenced observations are protected and always kept; the others only while there is room.
  for (std::size_t i = 0; i < found.observations.size(); ++i) {
    const bool referenced = i < found.referenced_observation_count;
    if (referenced || collection.facts.size() <= kGatedListSize) {
      collection.add(found.observations[i], referenced);
    }
  }
  if (auto added = add_native_results(inputs, collection); !added) {
    return Failure(std::move(added.error()));
  }
  if (!selection_fact && found.research_list.empty()) {
    if (auto added = add_public_sources(inputs, collection); !added) {
      return Failure(std::move(added.error()));
    }
  }

  const std::uint64_t created_at_ms = foundation::unix_time_ms_u64();
  const bool answer_fact_allowed =
      inputs.answer && found.research_list.empty() && !is_blank(*inputs.answer);
  for (;;) {
    std::vector<TrustedFact> facts = collection.facts;
    if (answer_fact_allowed && !facts.empty()) {
      auto answer_fact = model_output_fact(turn_id, *inputs.answer, facts);
      if (!answer_fact) return Failure(std::move(answer_fact.error()));
      if (*answer_fact) facts.push_back(std::move(**answer_fact));
    }
    auto set = TrustedFactSet::make(request.session_id, request.turn_id, created_at_ms,
                                    std::move(facts));
    if (set) {
      auto digest = set->digest();
      if (!digest) return Failure(trusted_fact_error(digest.error(), turn_id));
      return CompletedTurnFactSet{std::move(*set), std::move(*digest)};
    }
    if (set.error().kind != TrustedFactErrorKind::BoundsExceeded) {
      return Failure(trusted_fact_error(set.error(), turn_id));
    }
    auto& listed = collection.facts;
    const auto droppable = std::find_if(listed.rbegin(), listed.rend(), [&](const auto& fact) {
      return !collection.protected_ids.contains(fact.fact_id);
    });
    if (droppable != listed.rend()) {
      listed.erase(std::next(droppable).base());
      continue;
    }
    if (prompt_in_digest_form) return Failure(trusted_fact_error(set.error(), turn_id));
    // Only protected facts are left: the prompt gives way to its digest.
    auto digest_fact = user_prompt_digest_fact(turn_id, request.prompt);
    if (!digest_fact) return Failure(trusted_fact_error(digest_fact.error(), turn_id));
    const auto prompt = std::find_if(listed.begin(), listed.end(), [&](const auto& fact) {
      return fact.fact_id == prompt_fact->fact_id;
    });
    collection.protected_ids.erase(prompt_fact->fact_id);
    collection.protected_ids.insert(digest_fact->fact_id);
    *prompt = *digest_fact;
    prompt_fact = std::move(digest_fact);
    prompt_in_digest_form = true;
  }
}

}  // namespace vask::turns::answers
