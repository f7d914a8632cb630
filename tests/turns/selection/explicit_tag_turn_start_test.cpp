#include "turns/selection/explicit_tag_turn_start.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vask::turns::selection {
namespace {

using explicit_tags::ExplicitTagId;
using explicit_tags::ResolvedExplicitTags;
using foundation::Json;

ResolvedExplicitTags tags_of(std::vector<ExplicitTagId> tags) {
  ResolvedExplicitTags resolved;
  resolved.binding.tags = tags;
  resolved.binding.registry_digest = std::string(64, 'a');
  for (const ExplicitTagId tag : tags) {
    const bool source = tag == ExplicitTagId::search || tag == ExplicitTagId::contact;
    (source ? resolved.source_tag : resolved.primary_tag) = tag;
    for (const auto id : explicit_tags::tag_capability_ids(tag)) {
      resolved.allowed_capability_ids.emplace(id);
    }
  }
  return resolved;
}

std::string verdict(const std::optional<ModelTurnStart>& start, const ResolvedExplicitTags& tags) {
  if (!start) return "refused";
  const auto refused = validate_explicit_tag_selection(*start, tags);
  return refused ? refused->code : "ok";
}

TEST(ExplicitTagTurnStart, AnswersReadUnderTheirBinding) {
  using enum ExplicitTagId;
  struct Case {
    const char* name;
    std::vector<ExplicitTagId> tags;
    std::string answer;
    std::string verdict;
    std::vector<std::string> capabilities;
    SelectionOutputKind kind;
  };
  const std::vector<Case> cases = {
      {"contact, bare arguments", {contact}, R"({"query":"Ana"})", "ok",
       {"apple.contacts.lookup"}, SelectionOutputKind::native_action},
      {"document, bare arguments", {document}, R"({"title":"Plan"})", "ok",
       {"deliverables.export_executive_docx"}, SelectionOutputKind::office_document},
      {"contact with mail, source defaulted", {contact, mail},
       R"({"primaryCapabilityId":"apple.mail.draft","requestedStructure":null,)"
       R"("initialArguments":{"query":"Ana"}})",
       "ok", {"apple.contacts.lookup", "apple.mail.draft"}, SelectionOutputKind::native_action},
      {"mail, capability of another tag", {mail},
       R"({"primaryCapabilityId":"apple.calendar.read","requestedStructure":null})", "refused",
       {}, SelectionOutputKind::unrecognised},
      {"mail, structure not null", {mail},
       R"({"primaryCapabilityId":"apple.mail.read","requestedStructure":{}})", "refused", {},
       SelectionOutputKind::unrecognised},
      {"mail, structure missing", {mail}, R"({"primaryCapabilityId":"apple.mail.read"})",
       "refused", {}, SelectionOutputKind::unrecognised},
      {"mail, bad response shape", {mail},
       R"({"primaryCapabilityId":"apple.mail.read","requestedStructure":null,)"
       R"("responseShape":{"kind":"bullet_count","value":0}})",
       "refused", {}, SelectionOutputKind::unrecognised},
      {"not JSON", {mail}, "read my mail", "refused", {}, SelectionOutputKind::unrecognised},
  };
  for (const Case& c : cases) {
    const ResolvedExplicitTags tags = tags_of(c.tags);
    const auto start = parse_explicit_tag_turn_start(c.answer, tags, "Mail Ana the plan");
    EXPECT_EQ(verdict(start, tags), c.verdict) << c.name;
    if (!start) continue;
    EXPECT_EQ(start->selection.native_capability_ids, c.capabilities) << c.name;
    EXPECT_EQ(start->selection.output_kind, c.kind) << c.name;
    EXPECT_FALSE(start->final_response) << c.name;
  }
}

TEST(ExplicitTagTurnStart, BareArgumentsAreTheWholeAnswerWithoutAStructure) {
  const ResolvedExplicitTags tags = tags_of({ExplicitTagId::document});
  const auto start =
      parse_explicit_tag_turn_start(R"({"title":"Plan","responseShape":"x"})", tags, "Plan");
  ASSERT_TRUE(start);
  EXPECT_EQ(start->initial_proposal_arguments, (Json{{"title", "Plan"}, {"responseShape", "x"}}));
  EXPECT_FALSE(start->selection.requested_structure);
  EXPECT_FALSE(start->selection.response_shape);
}

TEST(ExplicitTagTurnStart, ResearchSourceWithWordIsAcceptedAsMultiSourceResearch) {
  const ResolvedExplicitTags tags = tags_of({ExplicitTagId::search, ExplicitTagId::document});
  const std::string prompt = R"(Research heat pumps into pumps.docx titled "Heat Pumps")";
  const auto start = parse_explicit_tag_turn_start(
      R"({"sourceCapabilityId":"web.public.research",)"
      R"("primaryCapabilityId":"deliverables.export_executive_docx","responseShape":null,)"
      R"("requestedStructure":{"title":{"value":"Heat Pumps"},"headings":[],"exactSentences":[]},)"
      R"("initialArguments":{"query":"heat pumps"}})",
      tags, prompt);
  ASSERT_TRUE(start);
  const NativeCapabilitySelection& s = start->selection;
  EXPECT_EQ(s.native_capability_ids,
            std::vector<std::string>{"deliverables.export_executive_docx"});
  EXPECT_EQ(s.public_retrieval_mode, PublicRetrievalMode::multi_source_research);
  EXPECT_EQ(s.evidence_authority, EvidenceAuthorityKind::public_research);
  EXPECT_FALSE(s.requested_candidate_count);
  EXPECT_EQ(s.requested_filename, "pumps.docx");
  ASSERT_TRUE(s.requested_structure && s.requested_structure->title);
  EXPECT_EQ(s.requested_structure->title->value, "Heat Pumps");
  ASSERT_EQ(s.request_fact_bindings.size(), 1u);
  EXPECT_EQ(start->initial_proposal_arguments, (Json{{"query", "heat pumps"}}));
  EXPECT_EQ(validate_explicit_tag_selection(*start, tags), std::nullopt);
}

TEST(ExplicitTagTurnStart, ValidatorChecksInOrder) {
  const ResolvedExplicitTags mail = tags_of({ExplicitTagId::mail});
  const auto code = [&](const NativeCapabilitySelection& selection,
                        const ResolvedExplicitTags& tags) {
    const auto refused = validate_explicit_tag_selection({selection, std::nullopt, std::nullopt},
                                                         tags);
    return refused ? refused->code : std::string("ok");
  };
  NativeCapabilitySelection both;
  both.native_capability_ids = {"apple.mail.draft", "apple.mail.read"};
  EXPECT_EQ(code(both, mail), "turn_explicit_tag_discharge_invalid");
  NativeCapabilitySelection escaping = both;
  escaping.native_capability_ids.push_back("files.read");
  EXPECT_EQ(code(escaping, mail), "turn_explicit_tag_capability_escape");

  const ResolvedExplicitTags search = tags_of({ExplicitTagId::search});
  NativeCapabilitySelection retrieve;
  retrieve.public_retrieval_capability_id = "web.public.retrieve";
  retrieve.requires_public_retrieval = true;
  retrieve.public_retrieval_mode = PublicRetrievalMode::single_query;
  retrieve.evidence_authority = EvidenceAuthorityKind::public_bounded;
  retrieve.requested_candidate_count = 5;
  EXPECT_EQ(code(retrieve, search), "ok");
  NativeCapabilitySelection mismatched = retrieve;
  mismatched.public_retrieval_mode = PublicRetrievalMode::multi_source_research;
  EXPECT_EQ(code(mismatched, search), "turn_capability_selection_public_capability_mismatch");
  NativeCapabilitySelection unflagged = retrieve;
  unflagged.requires_public_retrieval = false;
  EXPECT_EQ(code(unflagged, search), "turn_capability_selection_public_mode_mismatch");
  NativeCapabilitySelection uncounted = retrieve;
  uncounted.requested_candidate_count.reset();
  EXPECT_EQ(code(uncounted, search), "turn_capability_selection_evidence_authority_mismatch");
}

}  // namespace
}  // namespace vask::turns::selection
