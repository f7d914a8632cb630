#include "turns/research/research_semantic_synthesis.hpp"

#include <set>

#include "foundation/json_reader.hpp"
#include "foundation/record.hpp"
#include "foundation/unicode_text.hpp"
#include "turns/answers/markdown_links.hpp"
#include "turns/research/internal/json_members.hpp"
#include "turns/research/qualified_selection_authority.hpp"

namespace vask::turns::runtime {
namespace {

using foundation::Json;
using Refusal = std::unexpected<std::string>;

constexpr std::string_view kQualifiedSelection = "qualified_selection_v1";
constexpr std::string_view kVerifiedComparison = "verified_comparison_v1";

// The model's choice and order of qualified candidates.
struct ResearchQualifiedSelectionModelOutput {
  std::vector<std::string> ordered_candidate_ids;
  bool ranking_claim = false;
  routing::facts::TrustedSelectionSemantics selection_semantics =
      routing::facts::TrustedSelectionSemantics::presentation_only;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchQualifiedSelectionModelOutput;
    return closed_record("ResearchQualifiedSelectionModelOutput",
                         required(&T::ordered_candidate_ids, "orderedCandidateIds"),
                         required(&T::ranking_claim, "rankingClaim"),
                         required(&T::selection_semantics, "selectionSemantics"));
  }
};

struct ResearchSynthesisModelOutput {
  std::string final_response;
  std::optional<answers::ResponseShapeEvidenceV1> response_shape_evidence;
  std::optional<ResearchQualifiedSelectionModelOutput> option_selection;

  static constexpr auto json_record() {
    using namespace foundation::record_fields;
    using T = ResearchSynthesisModelOutput;
    return closed_record("ResearchSynthesisModelOutput",
                         required(&T::final_response, "finalResponse"),
                         optional(&T::response_shape_evidence, "responseShapeEvidence"),
                         optional(&T::option_selection, "optionSelection"));
  }
};

// The projection's selection mode: the text, or empty for a plain plan (null or absent).
std::optional<std::string> selection_mode(const Json& projection) {
  const Json* mode = internal::member(projection, "selectionMode");
  if (mode == nullptr || mode->is_null()) return std::string();
  if (!mode->is_string()) return std::nullopt;
  return mode->get<std::string>();
}

// Reads the mapping and checks it against the projection's policy; the canonical form must be
// the mapping as held.
std::expected<ProjectedResearchSemanticPolicy, std::string> checked_policy(
    const Json& projection, const Json& mapping, std::string_view noncanonical) {
  auto checked = checked_research_evidence_mapping(projection, mapping, noncanonical);
  if (!checked) return Refusal(std::string(checked.error()));
  return std::move(checked->policy);
}

Json nullable(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json semantic_binding(const ProjectedResearchSemanticPolicy& policy, const Json& mapping) {
  const auto output = *research_adjudication_output_from_mapping(mapping);
  Json required = Json::array();
  for (const auto& [id, proposition] : policy.propositions) {
    if (proposition.required) required.push_back(id);
  }
  const TextSet supported(output.supported_proposition_ids.begin(),
                          output.supported_proposition_ids.end());
  TextSet classified = supported;
  classified.insert(output.unsupported_proposition_ids.begin(),
                    output.unsupported_proposition_ids.end());
  Json propositions = Json::array();
  for (const std::string& id : classified) {
    const auto& proposition = policy.propositions.find(id)->second;
    propositions.push_back({{"propositionId", id},
                            {"claim", proposition.claim},
                            {"required", proposition.required},
                            {"supported", supported.contains(id)},
                            {"subjectId", nullable(proposition.subject_id)},
                            {"dimensionId", nullable(proposition.dimension_id)}});
  }
  Json evidence = Json::array();
  for (const auto& binding : output.evidence_bindings) {
    const auto& record = policy.evidence.find(binding.evidence_id)->second;
    evidence.push_back({{"evidenceId", binding.evidence_id},
                        {"propositionIds", binding.proposition_ids},
                        {"title", record.title},
                        {"excerpt", record.excerpt},
                        {"sourceTimestamp", nullable(record.source_timestamp)},
                        {"normalizedDomain", record.canonical_origin},
                        {"canonicalUrl", record.canonical_url}});
  }
  Json binding = Json::object();
  binding["requiredPropositionIds"] = std::move(required);
  binding["propositions"] = std::move(propositions);
  binding["evidence"] = std::move(evidence);
  binding["authoritativeEvidenceMapping"] = mapping;
  return binding;
}

// The candidates a qualified answer may present, in id order.
std::vector<std::string> eligible_candidate_ids(const QualifiedSelectionAuthority& authority) {
  std::vector<std::string> ids;
  for (const auto& [id, candidate] : authority.candidates) ids.push_back(id);
  return ids;
}

Json research_result(const Json& projection, const std::vector<std::string>& eligible_ids) {
  Json result = Json::object();
  const auto copy = [&](const char* key) { result[key] = internal::member_or_null(projection, key); };
  for (const char* key : {"planId", "selectionMode", "requestedCandidateCount", "candidates"}) {
    copy(key);
  }
  result["eligibleCandidateIds"] = eligible_ids;
  for (const char* key :
       {"providerCoordinatorReceipt", "providerResultRecords", "completionStatus", "failureCode",
        "researchDisposition", "supportedOptionCount", "requestedCountSatisfied",
        "candidateEvidenceMatrix", "rankedCandidates"}) {
    copy(key);
  }
  return result;
}

Json final_response_schema() {
  Json schema = Json::object();
  schema["type"] = "object";
  schema["additionalProperties"] = false;
  schema["required"] = Json::array({"finalResponse"});
  schema["properties"] = {{"finalResponse", {{"type", "string"}, {"minLength", 1}}}};
  return schema;
}

// The answer schema of a qualified selection: the final response and exactly `count` distinct
// candidate ids out of `eligible_ids`, presented without a ranking claim.
Json qualified_selection_schema(const std::vector<std::string>& eligible_ids, std::size_t count) {
  Json items = Json::object();
  items["type"] = "string";
  items["enum"] = eligible_ids;
  Json ordered = Json::object();
  ordered["type"] = "array";
  ordered["minItems"] = count;
  ordered["maxItems"] = count;
  ordered["uniqueItems"] = true;
  ordered["items"] = std::move(items);
  Json selection = Json::object();
  selection["type"] = "object";
  selection["additionalProperties"] = false;
  selection["required"] = Json::array({"orderedCandidateIds", "rankingClaim", "selectionSemantics"});
  selection["properties"] = {{"orderedCandidateIds", std::move(ordered)},
                             {"rankingClaim", {{"const", false}}},
                             {"selectionSemantics", {{"const", "presentation_only"}}}};
  Json schema = final_response_schema();
  schema["required"] = Json::array({"finalResponse", "optionSelection"});
  schema["properties"]["optionSelection"] = std::move(selection);
  return schema;
}

Json synthesis_instructions(bool qualified) {
  Json instructions = Json::array({
      "Every accepted native research capability already has a successful receipt and a "
      "completed semantic evidence adjudication. Return only the schema-bound final response and "
      "do not propose another tool.",
      "The authoritativeEvidenceMapping is immutable. Do not reclassify evidence or treat an "
      "unsupported proposition as established.",
      "researchResult is the bounded synthesis projection. The omitted tool-role payload remains "
      "in native state and is intentionally not repeated in this context.",
      "Answer only from evidence bound to supported propositions. Cite every supported factual "
      "recommendation or current claim with an inline Markdown link whose destination is the "
      "exact canonicalUrl of its bound evidence.",
      "When a required proposition is unsupported, qualify the answer precisely and never invent "
      "the missing evidence.",
      "Using the provided search results, synthesize a clear, concise, and helpful response with "
      "source citations. Never quote irrelevant forum text.",
      "When answering a request for recommendations, options, or candidate lists, choose only "
      "candidates whose exact eligibility claims are supported by the supplied evidence. For a "
      "qualified selection, the content model alone chooses the supported options and their "
      "presentation order, authors every word, cites candidate-bound evidence, discloses the "
      "bounded current-search scope, and states which material requested criteria remain "
      "unverified or non-comparable. Presentation order is not a quality rank. Never infer "
      "quality, rating, speed, availability, or comparative order from search membership, "
      "provider order, SEO language, or a nearby number. If fewer supported options exist than "
      "requested, present only the supported options and explain the limitation without "
      "inventing another. Preserve an objective rank only when an explicit verified-comparison "
      "result supplies that rank.",
  });
  if (!qualified) return instructions;
  for (const char* text : {
           "Choose and order exactly the schema-permitted eligible candidate IDs in "
           "optionSelection.orderedCandidateIds. Use that identical presentation order in "
           "finalResponse. The content model alone chooses this order and authors every word of "
           "finalResponse.",
           "Set rankingClaim to false and selectionSemantics to presentation_only. Describe these "
           "as options selected from bounded current search results, never as an exhaustive or "
           "independently verified objective ranking.",
           "For every displayed option, state material supported criteria and identify requested "
           "criteria that remain unverified or non-comparable. Use only exact candidate-bound "
           "claims and citations in researchSemanticBinding.",
           "Do not emit option IDs, display indexes, result IDs, evidence IDs, provider metadata, "
           "timestamps, or digests. Native validation derives those fields from the accepted "
           "option order and verified projection without writing or repairing prose.",
       }) {
    instructions.push_back(text);
  }
  return instructions;
}

// The JSON text of a reply, out of its fence when it has one.
std::expected<std::string_view, std::string> unfenced(std::string_view reply) {
  std::string_view text = foundation::trim_white_space(reply);
  constexpr std::string_view kFence = "```";
  if (!text.starts_with(kFence)) return text;
  const bool labelled = text.size() > 6 && text.substr(3).starts_with("json");
  const std::size_t open = labelled ? 7 : 3;
  if (text.size() < open + 3 || !text.ends_with(kFence)) {
    return Refusal("the research response JSON fence is incomplete");
  }
  return foundation::trim_white_space(text.substr(open, text.size() - open - 3));
}

}  // namespace

std::expected<Json, std::string> require_autonomous_research_final_response(
    const Json& context, const Json& projection, const Json& mapping,
    const std::optional<answers::ResponseShapeV1>& shape) {
  auto policy =
      checked_policy(projection, mapping, "the adjudicated research evidence mapping is not canonical");
  if (!policy) return Refusal(std::move(policy.error()));
  Json binding = semantic_binding(*policy, mapping);

  const auto mode = selection_mode(projection);
  if (!mode || (!mode->empty() && *mode != kVerifiedComparison && *mode != kQualifiedSelection)) {
    return Refusal("the research synthesis selection mode is invalid");
  }
  std::vector<std::string> eligible_ids;
  std::optional<std::size_t> option_count;  // set for a qualified selection
  if (*mode == kQualifiedSelection) {
    const auto authority = qualified_selection_authority(projection, mapping);
    if (!authority) return Refusal(std::string(authority.error()));
    eligible_ids = eligible_candidate_ids(*authority);
    option_count = std::min<std::size_t>(eligible_ids.size(), authority->requested_candidate_count);
  }

  const Json* messages = internal::array_member(context, "autonomousMessages");
  Json contract = Json::object();
  contract["contract"] = kResearchSynthesisContract;
  contract["autonomousMessages"] = messages != nullptr ? *messages : Json::array();
  contract["tools"] = Json::array();
  contract["researchSemanticBinding"] = std::move(binding);
  contract["researchResult"] = research_result(projection, eligible_ids);
  contract["outputSchema"] = option_count ? qualified_selection_schema(eligible_ids, *option_count)
                                          : final_response_schema();
  contract["instructions"] = synthesis_instructions(option_count.has_value());
  if (auto applied = answers::apply_response_shape_to_final_contract(contract, shape); !applied) {
    return Refusal(std::string(applied.error()));
  }
  return contract;
}

std::expected<ValidatedResearchSemanticResponse, std::string>
parse_and_validate_research_semantic_response(std::string_view reply, const Json& projection,
                                              const Json& mapping) {
  const auto text = unfenced(reply);
  if (!text) return Refusal(text.error());
  constexpr std::string_view kNotTheObject = "the research response is not the required JSON object";
  const auto value = foundation::read_json(*text);
  if (!value) return Refusal(std::string(kNotTheObject));
  auto output = foundation::read_json_value<ResearchSynthesisModelOutput>(*value);
  if (!output) return Refusal(std::string(kNotTheObject));
  if (foundation::trim_white_space(output->final_response).empty()) {
    return Refusal("the research final response is empty");
  }

  const auto policy = checked_policy(
      projection, mapping, "the final research response received a noncanonical evidence mapping");
  if (!policy) return Refusal(policy.error());
  auto bindings = validated_supported_research_bindings(mapping);
  if (!bindings) return Refusal(std::string(bindings.error()));

  const auto mode = selection_mode(projection);
  std::optional<routing::facts::TrustedPresentedSelection> presented;
  if (mode && *mode == kQualifiedSelection) {
    if (!output->option_selection) {
      return Refusal("the qualified research response has no option selection");
    }
    const auto authority = qualified_selection_authority(projection, mapping);
    if (!authority) return Refusal(std::string(authority.error()));
    auto built = build_qualified_presented_selection(
        *authority, output->option_selection->ordered_candidate_ids,
        output->option_selection->ranking_claim);
    if (!built) return Refusal(std::string(built.error()));
    presented = std::move(*built);
  } else if (!mode || (!mode->empty() && *mode != kVerifiedComparison)) {
    return Refusal("the research response selection mode is invalid");
  } else if (output->option_selection) {
    return Refusal("a non-qualified research response supplied an option selection");
  }

  // Every address the page would show as a link is checked; inline links alone count as
  // citations.
  const auto shown = answers::markdown_cited_http_urls(output->final_response);
  if (!shown) return Refusal(std::string(shown.error()));
  const auto cited = answers::markdown_http_link_destinations(output->final_response);
  if (!cited) return Refusal(std::string(cited.error()));
  std::set<std::string, std::less<>> allowed;
  for (const auto& [evidence_id, propositions] : bindings->supported_propositions_by_evidence) {
    allowed.insert(policy->evidence.find(evidence_id)->second.canonical_url);
  }
  for (const std::string& url : *shown) {
    if (!allowed.contains(url)) return Refusal("the research final response cites an unbound HTTP source");
  }
  const auto mapping_output = *research_adjudication_output_from_mapping(mapping);
  for (const std::string& proposition : mapping_output.supported_proposition_ids) {
    // A qualified answer need not cite what it says about candidates it did not present.
    const auto& subject = policy->propositions.find(proposition)->second.subject_id;
    if (presented && subject &&
        std::ranges::find(output->option_selection->ordered_candidate_ids, *subject) ==
            output->option_selection->ordered_candidate_ids.end()) {
      continue;
    }
    const bool is_cited = std::ranges::any_of(mapping_output.evidence_bindings, [&](const auto& b) {
      return std::ranges::find(b.proposition_ids, proposition) != b.proposition_ids.end() &&
             cited->contains(policy->evidence.find(b.evidence_id)->second.canonical_url);
    });
    if (!is_cited) {
      return Refusal("a supported research proposition has no bound inline Markdown citation");
    }
  }
  return ValidatedResearchSemanticResponse{std::move(output->final_response),
                                           std::move(output->response_shape_evidence),
                                           std::move(*bindings), std::move(presented)};
}

}  // namespace vask::turns::runtime
