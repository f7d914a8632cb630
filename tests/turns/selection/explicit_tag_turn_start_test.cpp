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

namespace vask::turns::selection {
namespace {

// A mod's tag; with `action` its verified task fixes the capability and its state key.
ResolvedExplicitTags mod_binding(std::optional<std::string> action) {
  ResolvedExplicitTags tags;
  tags.binding.mod_tag = "acme:notes";
  tags.mod_id = "acme.notes";
  std::optional<mods::ModTaskDeclaration> task;
  if (action) {
    task = mods::ModTaskDeclaration{"t1", "Task", "Does it", "acme:notes.set", action,
                                    std::nullopt, "count", {}};
    tags.mod_task_capability_id = action;
    tags.mod_task_target = Json{{"stateKey", "count"}};
  }
  tags.mod_tag = mods::ModTagRecord{"acme.notes", "Notes", "acme", "acme:notes", {"acme:notes"},
                                    std::nullopt, task, std::string(64, 'd'), false};
  tags.allowed_capability_ids = {"files.read", "mods.asset.read", "mods.state.read",
                                 "mods.state.replace"};
  return tags;
}

TEST(ExplicitTagTurnStart, ModAnswersFillTheirTaskOrStayWithinTheMod) {
  struct Case {
    const char* name;
    std::optional<std::string> action;
    std::string answer;
    std::optional<Json> arguments;  // nothing: refused
    std::optional<std::string> final_response = std::nullopt;
  };
  const std::vector<Case> cases = {
      {"state replace takes only the value", "mods.state.replace",
       R"({"value":{"n":2},"key":"other"})",
       Json{{"modId", "acme.notes"}, {"key", "count"}, {"value", {{"n", 2}}}}},
      {"state replace without a value", "mods.state.replace", R"({"key":"count"})",
       std::nullopt},
      {"no task, a direct answer", std::nullopt, R"({"finalResponse":"Hello"})", std::nullopt,
       "Hello"},
      {"no task, a blank answer", std::nullopt, R"({"finalResponse":"  "})", std::nullopt},
      {"no task, an asset read gets the mod", std::nullopt,
       R"({"nativeCapabilityId":"mods.asset.read"})", Json{{"modId", "acme.notes"}}},
      {"no task, another mod's asset", std::nullopt,
       R"({"nativeCapabilityId":"mods.asset.read","initialArguments":{"modId":"other"}})",
       std::nullopt},
      {"no task, a capability not allowed", std::nullopt,
       R"({"nativeCapabilityId":"files.write"})", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto start = parse_explicit_tag_turn_start(c.answer, mod_binding(c.action), "Notes");
    const bool expected = c.arguments || c.final_response;
    ASSERT_EQ(start.has_value(), expected) << c.name;
    if (!start) continue;
    EXPECT_EQ(start->initial_proposal_arguments, c.arguments) << c.name;
    EXPECT_EQ(start->final_response, c.final_response) << c.name;
  }
}

}  // namespace
}  // namespace vask::turns::selection
