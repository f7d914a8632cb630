#include "turns/selection/model_turn_start.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/json_writer.hpp"

namespace vask::turns::selection {
namespace {

using foundation::Json;

const DeclaredCapabilitySet kNoneDeclared;

ModelTurnStart parse(std::string_view answer, const DeclaredCapabilitySet& declared = kNoneDeclared,
                     std::string_view request = "Write the Q3 Summary now") {
  return parse_model_turn_start_with_declared_capabilities(answer, request, declared);
}

std::string route_error(const ModelTurnStart& start,
                        const DeclaredCapabilitySet& declared = kNoneDeclared) {
  const auto error = validate_native_public_route_with_declared_capabilities(start, declared);
  return error ? error->code + ": " + error->message : "ok";
}

constexpr char kNoOutputKind[] =
    "turn_capability_selection_output_kind_invalid: the capability selector returned no "
    "recognized output kind";
constexpr char kNativeMismatch[] =
    "turn_capability_selection_native_capability_mismatch: a native-effect route requires exactly "
    "one matching native capability";
constexpr char kAuthorityMismatch[] =
    "turn_capability_selection_evidence_authority_mismatch: evidence authority conflicts with "
    "public retrieval or candidate count";

struct AnswerCase {
  const char* name;
  std::string answer;
  SelectionOutputKind kind;
  std::vector<std::string> capabilities;
  std::string route;  // the route check's verdict
};

// A nested work plan with the given evidence and deliverable members.
std::string plan(const std::string& evidence, const std::string& deliverable,
                 const std::string& extra = "") {
  return R"({"evidencePlan":)" + evidence + R"(,"deliverablePlan":)" + deliverable +
         R"(,"responseShape":null)" + extra + "}";
}

const std::string kCurrentRequest =
    R"({"evidenceAuthority":"current_request","requestedCandidateCount":null})";
std::string deliverable(const std::string& kind, const std::string& ids = "[]",
                        const std::string& extra = "") {
  return R"({"deliverableKind":")" + kind + R"(","nativeCapabilityIds":)" + ids +
         R"(,"requestedFilename":null)" + extra + "}";
}

TEST(ModelTurnStart, AnswersReadIntoSelectionsAndRouteVerdicts) {
  using enum SelectionOutputKind;
  const std::vector<AnswerCase> cases = {
      {"plain answer", R"({"finalResponse":"Hi there"})", conversation, {}, "ok"},
      {"plain answer in a fence",
       "```json\n{\"finalResponse\":\"Hi\"}\n```",
       conversation,
       {},
       "ok"},
      {"answer with an unknown member",
       R"({"finalResponse":"Hi","mood":"x"})",
       unrecognised,
       {},
       kNoOutputKind},
      {"prose", "I will look that up later.", unrecognised, {}, kNoOutputKind},
      {"evidencePlan that is a number",
       R"({"evidencePlan":3,"finalResponse":"Hi"})",
       unrecognised,
       {},
       kNoOutputKind},
      {"compact retrieve",
       R"({"nativeCapabilityId":"web.public.retrieve"})",
       conversation,
       {},
       "ok"},
      {"compact mail read",
       R"({"nativeCapabilityId":"apple.mail.read","responseShape":null})",
       native_action,
       {"apple.mail.read"},
       "ok"},
      {"compact with a third member",
       R"({"nativeCapabilityId":"apple.mail.read","x":1})",
       unrecognised,
       {},
       kNoOutputKind},
      {"compact number", R"({"nativeCapabilityId":7})", unrecognised, {}, kNoOutputKind},
      {"compact undeclared",
       R"({"nativeCapabilityId":"files.read"})",
       unrecognised,
       {},
       kNoOutputKind},
      {"plan drops unknown ids and repeats",
       plan(kCurrentRequest,
            deliverable("native_action", R"(["zz.unknown","apple.mail.read","apple.mail.read"])")),
       native_action,
       {"apple.mail.read"},
       "ok"},
      {"plan with a number id",
       plan(kCurrentRequest, deliverable("native_action", R"([1,"apple.mail.read"])")),
       unrecognised,
       {},
       kNoOutputKind},
      {"flat plan",
       R"({"evidenceAuthority":"current_request","requestedCandidateCount":null,)"
       R"("deliverableKind":"conversation","nativeCapabilityIds":[],"requestedFilename":null})",
       conversation,
       {},
       "ok"},
      {"plan without requestedFilename",
       R"({"evidencePlan":)" + kCurrentRequest +
           R"(,"deliverablePlan":{"deliverableKind":"conversation","nativeCapabilityIds":[]}})",
       unrecognised,
       {},
       kNoOutputKind},
      {"count under current_request",
       plan(R"({"evidenceAuthority":"current_request","requestedCandidateCount":5})",
            deliverable("conversation")),
       unrecognised,
       {},
       kNoOutputKind},
      {"document under current_request",
       plan(kCurrentRequest, deliverable("conversation", R"(["document.project.query"])")),
       conversation,
       {"document.project.query"},
       "turn_capability_selection_private_project_mismatch: a document capability requires "
       "private project evidence authority"},
      {"scheduled workflow",
       plan(kCurrentRequest, deliverable("scheduled_workflow")),
       scheduled_workflow,
       {},
       "turn_capability_selection_output_kind_invalid: the capability selector returned an "
       "unsupported workflow output kind"},
      {"table with two columns",
       plan(kCurrentRequest, deliverable("markdown_table", "[]", R"(,"tableColumns":["A","B"])")),
       markdown_table,
       {},
       "ok"},
      {"table column with a bar",
       plan(kCurrentRequest, deliverable("markdown_table", "[]", R"(,"tableColumns":["A|B"])")),
       unrecognised,
       {},
       kNoOutputKind},
      {"table column with a leading space",
       plan(kCurrentRequest, deliverable("markdown_table", "[]", R"(,"tableColumns":[" A"])")),
       unrecognised,
       {},
       kNoOutputKind},
      {"table with repeated columns",
       plan(kCurrentRequest, deliverable("markdown_table", "[]", R"(,"tableColumns":["A","A"])")),
       unrecognised,
       {},
       kNoOutputKind},
      {"table column of 41 characters",
       plan(kCurrentRequest, deliverable("markdown_table", "[]",
                                         R"(,"tableColumns":[")" + std::string(41, 'c') + "\"]")),
       unrecognised,
       {},
       kNoOutputKind},
      {"conversation with an empty tableColumns",
       plan(kCurrentRequest, deliverable("conversation", "[]", R"(,"tableColumns":[])")),
       conversation,
       {},
       "ok"},
      {"conversation with a null tableColumns",
       plan(kCurrentRequest, deliverable("conversation", "[]", R"(,"tableColumns":null)")),
       unrecognised,
       {},
       kNoOutputKind},
      {"native action with a structure",
       plan(kCurrentRequest,
            deliverable("native_action", R"(["apple.mail.read"])", R"(,"requestedStructure":{})")),
       unrecognised,
       {},
       kNoOutputKind},
      {"response plan native action",
       R"({"responsePlan":{"kind":"native_action","action":"mail_draft"}})",
       native_action,
       {"apple.mail.draft"},
       "ok"},
      {"response plan unknown action",
       R"({"responsePlan":{"kind":"native_action","action":"teleport"}})",
       native_action,
       {},
       kNativeMismatch},
      {"response plan listing a read capability",
       R"({"responsePlan":{"kind":"conversation"},"nativeCapabilityIds":["apple.mail.read"]})",
       conversation,
       {},
       "ok"},
      {"qualified count route",
       R"({"responsePlan":{"routeVariant":"qualified_selection_count_5"}})",
       qualified_selection,
       {},
       "turn_capability_selection_legacy_output_kind: TurnPlan v6 represents public retrieval as "
       "evidence authority, not output kind"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ModelTurnStart start = parse(c.answer);
    EXPECT_EQ(start.selection.output_kind, c.kind);
    EXPECT_EQ(start.selection.native_capability_ids, c.capabilities);
    EXPECT_EQ(route_error(start), c.route);
  }
}

TEST(ModelTurnStart, DeclaredCapabilityIsAcceptedAndPassesTheNativeCheck) {
  const DeclaredCapabilitySet declared = {"files.read"};
  const ModelTurnStart start = parse(R"({"nativeCapabilityId":"files.read"})", declared);
  EXPECT_EQ(start.selection.output_kind, SelectionOutputKind::native_action);
  EXPECT_EQ(start.selection.native_capability_ids, std::vector<std::string>{"files.read"});
  EXPECT_EQ(route_error(start, declared), "ok");
  EXPECT_EQ(route_error(start), kNativeMismatch);
}

TEST(ModelTurnStart, CompactRetrieveIsABoundedSearchOfOne) {
  const NativeCapabilitySelection s =
      parse(R"({"nativeCapabilityId":"web.public.retrieve"})").selection;
  EXPECT_EQ(s.evidence_authority, EvidenceAuthorityKind::public_bounded);
  EXPECT_EQ(s.requested_candidate_count, 1);
  EXPECT_EQ(s.public_retrieval_capability_id, "web.public.retrieve");
  EXPECT_TRUE(s.requires_public_retrieval);
}

TEST(ModelTurnStart, FinalResponseBounds) {
  struct Case {
    std::string text;
    bool kept;
  };
  const std::vector<Case> cases = {
      {std::string(65536, 'a'), true},
      // Bounded in scalars, not bytes: 65,536 two-byte letters are kept.
      {[] {
         std::string text;
         for (int i = 0; i < 65536; ++i) text += "\u00E9";
         return text;
       }(),
       true},
      {std::string(65537, 'a'), false},
      {"   ", false},
      {"a\tb\nc\r", true},
      {"a\u0007b", false},
      {"a\u0085b", false},
  };
  for (const Case& c : cases) {
    const ModelTurnStart start =
        parse(foundation::write_compact_json(Json::object({{"finalResponse", c.text}})));
    EXPECT_EQ(start.final_response.has_value(), c.kept) << c.text.substr(0, 8);
    if (c.kept) {
      EXPECT_EQ(*start.final_response, c.text);
    }
  }
}

TEST(ModelTurnStart, InitialProposalArgumentsOnlyForTheOneSelectedCapability) {
  const std::string mail = deliverable("native_action", R"(["apple.mail.read"])");
  const auto arguments = [&](const std::string& proposal) {
    return parse(plan(kCurrentRequest, mail, R"(,"initialProposal":)" + proposal))
        .initial_proposal_arguments;
  };
  EXPECT_EQ(arguments(R"({"capabilityId":"apple.mail.read","arguments":{"limit":3}})"),
            Json::object({{"limit", 3}}));
  EXPECT_EQ(arguments(R"({"capabilityId":"apple.mail.read","arguments":null})"), Json(nullptr));
  EXPECT_EQ(arguments(R"({"capabilityId":"apple.mail.read"})"), std::nullopt);
  EXPECT_EQ(arguments(R"({"capabilityId":"apple.mail.draft","arguments":{}})"), std::nullopt);
  // A public retrieval and a document are two selected capabilities.
  const std::string two =
      plan(R"({"evidenceAuthority":"public_bounded","requestedCandidateCount":3,)"
           R"("privateDocumentCapabilityIds":["document.project.query"]})",
           deliverable("conversation"),
           R"(,"initialProposal":{"capabilityId":"web.public.retrieve","arguments":{}})");
  EXPECT_EQ(parse(two).initial_proposal_arguments, std::nullopt);
}

TEST(ModelTurnStart, CandidateCountRoute) {
  const auto start_with_count = [](const std::string& count) {
    return parse(
        plan(R"({"evidenceAuthority":"public_bounded","requestedCandidateCount":)" + count + "}",
             deliverable("conversation")));
  };
  EXPECT_EQ(route_error(start_with_count("20")), "ok");
  EXPECT_EQ(route_error(start_with_count("21")), kAuthorityMismatch);
  EXPECT_EQ(route_error(start_with_count("null")), kAuthorityMismatch);
  // Under current_request, 0 and 70000 are ignored rather than refused.
  for (const char* count : {"0", "70000"}) {
    const ModelTurnStart start =
        parse(plan(R"({"evidenceAuthority":"current_request","requestedCandidateCount":)" +
                       std::string(count) + "}",
                   deliverable("conversation")));
    EXPECT_EQ(start.selection.output_kind, SelectionOutputKind::conversation) << count;
    EXPECT_EQ(start.selection.requested_candidate_count, std::nullopt);
  }
}

TEST(ModelTurnStart, WordPlanBindsItsStructureToTheRequest) {
  const std::string answer =
      R"({"evidencePlan":)" + kCurrentRequest + R"(,"deliverablePlan":)" +
      deliverable("office_document", R"(["deliverables.export_executive_docx"])",
                  R"(,"requestedStructure":{"title":{"value":"Q3 Summary"},"headings":[],)"
                  R"("exactSentences":[{"value":"missing"}]})") +
      R"(,"responseShape":{"kind":"bullet_count","value":3}})";
  const NativeCapabilitySelection s = parse(answer).selection;
  ASSERT_EQ(s.output_kind, SelectionOutputKind::office_document);
  ASSERT_TRUE(s.requested_structure.has_value());
  EXPECT_EQ(s.requested_structure->title->value, "Q3 Summary");
  ASSERT_EQ(s.request_fact_bindings.size(), 1u);
  EXPECT_EQ(s.request_fact_bindings[0].start_utf8, 10u);
  EXPECT_EQ(s.request_fact_bindings[0].end_utf8, 20u);
  ASSERT_EQ(s.deliverable_reductions.size(), 1u);
  EXPECT_EQ(s.deliverable_reductions[0].schema_path, "$.requestedStructure.exactSentences[0]");
  EXPECT_EQ(s.response_shape,
            (answers::ResponseShapeV1{answers::ResponseShapeKindV1::bullet_count, 3}));
  EXPECT_EQ(route_error(parse(answer)), "ok");
}

TEST(ModelTurnStart, ResponsePlanRoutesAndReferences) {
  const NativeCapabilitySelection clipboard =
      parse(R"({"responsePlan":{"routeVariant":"clipboard_write_x_single_query"},)"
            R"("clipboardTextSource":"latest_assistant_response"})")
          .selection;
  EXPECT_EQ(clipboard.native_capability_ids,
            std::vector<std::string>{"apple.system.set_clipboard"});
  EXPECT_EQ(clipboard.public_retrieval_mode, PublicRetrievalMode::single_query);
  EXPECT_EQ(clipboard.evidence_authority, EvidenceAuthorityKind::public_bounded);
  EXPECT_EQ(clipboard.clipboard_text_source, ClipboardTextSource::latest_assistant_response);

  for (const char* suffix : {"21", "+", "-5"}) {
    const auto s =
        parse(std::string(R"({"responsePlan":{"routeVariant":"qualified_selection_count_)") +
              suffix + "\"}}")
            .selection;
    EXPECT_EQ(s.requested_candidate_count, std::nullopt) << suffix;
  }
  EXPECT_EQ(parse(R"({"responsePlan":{"routeVariant":"qualified_selection_count_+5"}})")
                .selection.requested_candidate_count,
            5);

  const auto prior = parse(R"({"contextUse":"prior_answer_only",)"
                           R"("outputKind":"conversational_prose"})")
                         .selection;
  EXPECT_EQ(prior.output_kind, SelectionOutputKind::conversation);
  EXPECT_EQ(prior.evidence_authority, EvidenceAuthorityKind::trusted_turn_state);

  const std::string fact = "fact_" + std::string(64, 'a');
  using Kind = PriorAnswerReference::Kind;
  EXPECT_EQ(parse(R"({"priorAnswerReferenceKind":"presented_selection_option","displayIndex":2})")
                .selection.prior_answer_reference.kind,
            Kind::invalid);
  const auto option = parse(R"({"priorAnswerReferenceKind":"presented_selection_option",)"
                            R"("displayIndex":2,"presentedSelectionFactRef":")" +
                            fact + "\"}")
                          .selection.prior_answer_reference;
  EXPECT_EQ(option, (PriorAnswerReference{Kind::presented_selection_option, fact, 2}));

  const auto refs = parse(R"({"trustedFactRefs":["fact_)" + std::string(64, 'A') + R"(",")" + fact +
                          R"(",")" + fact + "\"]}")
                        .selection.trusted_fact_refs;
  EXPECT_EQ(refs, std::vector<std::string>{fact});
}

TEST(ModelTurnStart, ResponsePlanTableNeedsTwoColumnsAndABulletCount) {
  const auto columns = [](const char* structured) {
    return parse(std::string(R"({"responsePlan":{"kind":"markdown_table_explicit",)"
                             R"("structuredText":)") +
                 structured + "}}")
        .selection.table_columns;
  };
  EXPECT_EQ(columns(R"({"format":"markdown_table","columns":["A","B"],"summaryBulletCount":4})"),
            (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(columns(R"({"format":"markdown_table","columns":["A"],"summaryBulletCount":0})"),
            std::nullopt);
  EXPECT_EQ(columns(R"({"format":"markdown_table","columns":["A","B"]})"), std::nullopt);
  EXPECT_EQ(columns(R"({"format":"markdown_table","columns":["A","B"],"summaryBulletCount":5})"),
            std::nullopt);
}

}  // namespace
}  // namespace vask::turns::selection
