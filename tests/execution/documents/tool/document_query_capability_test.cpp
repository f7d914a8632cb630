// The local document section query through resolution, the execution registry and its verifier,
// over attachments stored in a real store.
#include "execution/documents/tool/document_query_capability.hpp"

#include <gtest/gtest.h>

#include <string>

#include "data/store/attachments/attachment_store.hpp"
#include "data/store/conversation_fixture.hpp"
#include "execution/documents/document_extractor.hpp"
#include "execution/documents/tool/document_query_execution.hpp"
#include "execution/idempotency/durable_effect_journal.hpp"
#include "execution/idempotency/effect_journal_file.hpp"
#include "foundation/digest.hpp"
#include "routing/routing_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace vask::execution::documents::tool {
namespace {

using attachments::contracts::AttachmentKind;
using attachments::contracts::ChatAttachmentRecord;
using attachments::contracts::PersistedAttachment;
using attachments::contracts::TextExtractionState;
using foundation::Json;

// For "payment": a section without a page and two on page 7 match best; the "Page 7" section
// itself matches too but comes fourth and is never returned.
const std::string kContract =
    "# Payment intro\n\nPayment first.\n\n# Contract\n\nIntro.\n\n## Page 7\n\n"
    "Payment terms apply.\n\n### Payment schedule\n\nPayment monthly.\n\n"
    "### Payment note\n\nLate.\n";

class DocumentQueryCapabilityTest : public data::store::testing::ConversationStoreTest {
 public:
  // A document attachment of `chat` extracted from `markdown`.
  static void attach(const std::string& chat, const std::string& id, const std::string& markdown) {
    auto extracted = DocumentExtractor::extract_bytes("contract.md", markdown);
    ASSERT_TRUE(extracted.has_value());
    PersistedAttachment a;
    a.record = ChatAttachmentRecord{id, chat, std::nullopt, "contract.md", "text/markdown",
                                    AttachmentKind::file, markdown.size(),
                                    foundation::sha256_hex(markdown),
                                    TextExtractionState::complete, extracted->metadata.summary, 1};
    a.document_metadata = extracted->metadata;
    a.source_canonical_path = "/home/user/contract.md";
    a.source_identity_digest = foundation::sha256_hex(id);
    a.private_path = "/nonexistent/" + id + ".blob";
    a.extracted_text = extracted->markdown;
    a.extracted_text_digest = foundation::sha256_hex(extracted->markdown);
    ASSERT_TRUE(data::store::insert_chat_attachments(store(), op("pick"), {a}).has_value());
  }

  static ResolvedDocumentQueryCall resolved(const std::string& chat, const std::string& id,
                                            const std::string& query,
                                            const std::string& key = "key-1") {
    auto call = resolve_document_query(store(), chat, "turn-1", "action-1", key,
                                       DocumentQueryRequest{id, query});
    EXPECT_TRUE(call.has_value()) << (call ? "" : call.error());
    return call ? std::move(*call) : ResolvedDocumentQueryCall{};
  }

  static direct::DirectExecution registry(const test_support::TempDir& root) {
    auto journal = idempotency::DurableEffectJournal::open(
                       idempotency::effect_journal_path(root.path()))
                       .value();
    auto registry =
        direct::DirectExecution::create("vask-zelk2-core-capabilities-v1", std::move(journal))
            .value();
    EXPECT_TRUE(register_document_query_capability(registry, store()).has_value());
    return registry;
  }

  static direct::DirectResult<direct::ExecutionResult> run(const direct::DirectExecution& registry,
                                                           const ResolvedDocumentQueryCall& call) {
    routing::TurnExecutionContext context;
    context.decision = routing::testing::valid_decision();
    return registry.execute(routing::testing::valid_snapshot(), context, call.effect,
                            call.arguments);
  }
};

TEST_F(DocumentQueryCapabilityTest, ResolverChecksTheRequestBeforeTheStore) {
  const std::string chat = new_chat().id;
  const std::string valid_query = "payment";
  struct Case {
    std::string document_id;
    std::string query;
    std::string error;
  };
  const Case cases[] = {
      {"attachment", valid_query, "document_query_invalid"},
      {"attachment_", valid_query, "data_not_found"},
      {"attachment_" + std::string(85, 'a'), valid_query, "data_not_found"},
      {"attachment_" + std::string(86, 'a'), valid_query, "document_query_invalid"},
      {" attachment_doc", valid_query, "document_query_invalid"},
      {"attachment_\x7F", valid_query, "document_query_invalid"},
      {"attachment_doc", " \n ", "document_query_invalid"},
      {"attachment_doc", std::string(500, 'q'), "data_not_found"},
      {"attachment_doc", std::string(500, 'q') + " ", "document_query_invalid"},
      {"attachment_doc", "pay\tment", "document_query_invalid"},
      {"attachment_doc", std::string(499, 'q') + "\xC3\xA9", "document_query_invalid"},
  };
  for (const Case& c : cases) {
    auto call = resolve_document_query(store(), chat, "turn-1", "action-1", "key-1",
                                       DocumentQueryRequest{c.document_id, c.query});
    ASSERT_FALSE(call.has_value()) << c.document_id << " / " << c.query.size();
    EXPECT_EQ(call.error(), c.error) << c.document_id << " / " << c.query.size();
  }

  // Another chat's attachment is not found, exactly like an unknown one.
  const std::string other = new_chat().id;
  attach(other, "attachment_theirs", kContract);
  auto theirs = resolve_document_query(store(), chat, "turn-1", "action-1", "key-1",
                                       DocumentQueryRequest{"attachment_theirs", "payment"});
  ASSERT_FALSE(theirs.has_value());
  EXPECT_EQ(theirs.error(), "data_not_found");
}

TEST_F(DocumentQueryCapabilityTest, ResolutionPinsTheAttachmentAndItsDigests) {
  const std::string chat = new_chat().id;
  attach(chat, "attachment_pinned", kContract);
  const ResolvedDocumentQueryCall call = resolved(chat, "attachment_pinned", " payment ");
  ASSERT_EQ(call.effect.canonical_resources.size(), 1u);
  EXPECT_EQ(call.effect.canonical_resources[0].canonical_identifier, chat + "/attachment_pinned");
  EXPECT_EQ(call.effect.canonical_resources[0].content_digest, foundation::sha256_hex(kContract));
  EXPECT_EQ(call.effect.data_classes, std::vector<std::string>{"private_local_document"});
  EXPECT_EQ(call.effect.resolved_argument_digest, call.arguments.digest().value());
  EXPECT_EQ(call.arguments.operation, "query_document_section");
  EXPECT_EQ(call.arguments.value["sectionQuery"], " payment ");
  const auto keys = [&] {
    std::vector<std::string> out;
    for (const auto& [key, value] : call.arguments.value.items()) out.push_back(key);
    return out;
  }();
  EXPECT_EQ(keys, (std::vector<std::string>{"sessionId", "documentId", "sectionQuery",
                                            "expectedContentDigest",
                                            "expectedMetadataDigest"}));
}

TEST_F(DocumentQueryCapabilityTest, RunsThroughTheRegistryWithAtMostThreeMatchesAndReplays) {
  const std::string chat = new_chat().id;
  attach(chat, "attachment_run", kContract);
  test_support::TempDir root;
  const direct::DirectExecution executions = registry(root);
  const ResolvedDocumentQueryCall call = resolved(chat, "attachment_run", "payment");

  auto first = run(executions, call);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_EQ(first->receipt.status, receipts::NativeReceiptStatus::success)
      << first->receipt.failure_code.value_or("");
  ASSERT_TRUE(first->native_result.has_value());
  const Json& result = *first->native_result;
  ASSERT_EQ(result["matches"].size(), 3u);
  EXPECT_EQ(result["matches"][0]["title"], "Payment intro");
  EXPECT_EQ(result["matches"][0]["pageNumber"], nullptr);
  EXPECT_EQ(result["matches"][1]["title"], "Payment schedule");
  EXPECT_EQ(result["matches"][1]["pageNumber"], 7);
  EXPECT_EQ(result["matches"][2]["title"], "Payment note");
  EXPECT_EQ(result["resultSha256"],
            result_digest(result["documentId"], result["sectionQuery"], result["matches"]));
  const Json& evidence = *first->receipt.postcondition_evidence;
  EXPECT_EQ(evidence["verified"], true);

  auto again = run(executions, call);
  ASSERT_TRUE(again.has_value()) << again.error().message();
  EXPECT_TRUE(again->replayed);
  EXPECT_EQ(again->receipt.receipt_id, first->receipt.receipt_id);
}

TEST_F(DocumentQueryCapabilityTest, ExecutorRefusesWhatMovedOnSinceResolution) {
  const std::string chat = new_chat().id;
  attach(chat, "attachment_moving", kContract);
  const DocumentQueryExecutor executor(store());
  const ResolvedDocumentQueryCall call = resolved(chat, "attachment_moving", "payment");

  effects::EffectDescriptorV0 other_operation = call.effect;
  other_operation.operation = "delete_document";
  EXPECT_EQ(executor.execute(other_operation, call.arguments).error().code,
            "document_query_operation_mismatch");
  arguments::ResolvedExecutionArguments unreadable = call.arguments;
  unreadable.value["extra"] = 1;
  EXPECT_EQ(executor.execute(call.effect, unreadable).error().code,
            "document_query_arguments_invalid");

  exec("UPDATE chat_attachments SET document_metadata_json=json_set(document_metadata_json,"
       "'$.sections[0].title','Changed') WHERE attachment_id='attachment_moving'");
  auto metadata_changed = executor.execute(call.effect, call.arguments);
  ASSERT_FALSE(metadata_changed.has_value());
  EXPECT_EQ(metadata_changed.error(), failure("document_query_metadata_changed"));
  EXPECT_EQ(metadata_changed.error().message, "the local document query could not be completed");
  EXPECT_FALSE(metadata_changed.error().outcome_unknown);

  exec("UPDATE chat_attachments SET content_digest='" + std::string(64, 'b') +
       "' WHERE attachment_id='attachment_moving'");
  EXPECT_EQ(executor.execute(call.effect, call.arguments).error().code,
            "document_query_content_changed");

  const DocumentQueryExecutor without_store(std::nullopt);
  EXPECT_EQ(without_store.execute(call.effect, call.arguments).error().code,
            "document_query_attachment_unavailable");
}

TEST_F(DocumentQueryCapabilityTest, NoMatchAndLongSectionsKeepTheirDigests) {
  const std::string chat = new_chat().id;
  // "é" takes bytes 24,575 and 24,576: the cut at 24,576 bytes drops it whole.
  std::string long_section = "# Long\n" + std::string(24568, 'x') + "\xC3\xA9" + "tail\n";
  attach(chat, "attachment_doc", long_section);
  const DocumentQueryExecutor executor(store());

  const ResolvedDocumentQueryCall none = resolved(chat, "attachment_doc", "zebra");
  auto empty = executor.execute(none.effect, none.arguments);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE((*empty)["matches"].empty());
  // SHA-256 of {"documentId":"attachment_doc","sectionQuery":"zebra","matches":[]}.
  EXPECT_EQ((*empty)["resultSha256"],
            "9d04d456dba7e252bb50307944e8b9e839abbcf61cb7fd959ab6bfc41e772097");

  const ResolvedDocumentQueryCall hit = resolved(chat, "attachment_doc", "long");
  auto cut = executor.execute(hit.effect, hit.arguments);
  ASSERT_TRUE(cut.has_value());
  const Json& match = (*cut)["matches"][0];
  EXPECT_EQ(match["content"].get<std::string>().size(), 24575u);
  EXPECT_EQ(match["contentSha256"], foundation::sha256_hex(long_section.substr(0, long_section.size() - 1)));
}

TEST_F(DocumentQueryCapabilityTest, VerifierReportsAlteredResultsAsUnverified) {
  const std::string chat = new_chat().id;
  attach(chat, "attachment_checked", kContract);
  const DocumentQueryExecutor executor(store());
  const DocumentQueryVerifier verifier(store());
  const ResolvedDocumentQueryCall call = resolved(chat, "attachment_checked", "payment");
  const Json result = executor.execute(call.effect, call.arguments).value();

  auto expectations = verifier.expectations({}, call.effect, call.arguments);
  ASSERT_TRUE(expectations.has_value()) << expectations.error();
  EXPECT_EQ(expectations->expected["sourceFilename"], "contract.md");
  EXPECT_EQ(expectations->expected["sectionQuerySha256"], foundation::sha256_hex("payment"));

  auto good = verifier.verify(call.effect, call.arguments, result);
  ASSERT_TRUE(good.has_value()) << good.error();
  EXPECT_TRUE(good->verified);
  EXPECT_EQ(good->observed["matchCount"], 3);
  // Two matches on page 7 and one without a page: SHA-256 of [7,7].
  EXPECT_EQ(good->observed["pageSetDigest"],
            "bdb94c722349d3200644baef90a49ec12fa44af2d6bf5f2acffdd09b68e62011");

  Json altered_digest = result;
  altered_digest["resultSha256"] = std::string(64, '0');
  Json altered_query = result;
  altered_query["sectionQuery"] = "other";
  Json altered_matches = result;
  altered_matches["matches"].erase(0);
  for (const Json& altered : {altered_digest, altered_query, altered_matches}) {
    auto evidence = verifier.verify(call.effect, call.arguments, altered);
    ASSERT_TRUE(evidence.has_value()) << evidence.error();
    EXPECT_FALSE(evidence->verified);
    EXPECT_EQ(evidence->observed["resultDigestMatched"], false);
    EXPECT_EQ(evidence->observed["sourcePagesMatched"], false);
    EXPECT_EQ(evidence->observed["contentDigestMatched"], true);
    EXPECT_EQ(evidence->observed["sourceFilenameMatched"], true);
  }
  effects::EffectDescriptorV0 other_operation = call.effect;
  other_operation.operation = "delete_document";
  EXPECT_FALSE(verifier.verify(other_operation, call.arguments, result)->verified);
}

}  // namespace
}  // namespace vask::execution::documents::tool
