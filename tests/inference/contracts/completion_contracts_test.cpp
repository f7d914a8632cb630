#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "inference/contracts/completion_receipt.hpp"
#include "inference/contracts/completion_request.hpp"

namespace vask::inference::contracts {
namespace {

using foundation::Json;
using Role = LocalChatRole;

LocalCompletionRequest base_request() {
  LocalCompletionRequest request;
  request.request_id = "turn-1";
  request.messages = {{Role::system, "You are helpful."}, {Role::user, "Hello"}};
  request.sampling_profile = LocalCompletionSamplingProfile::deterministic;
  return request;
}

std::string code_of(LocalCompletionRequest request, std::uint32_t capacity = 32768) {
  auto validated = std::move(request).validate_with_context_capacity(capacity);
  return validated ? "ok" : validated.error().code();
}

std::vector<LocalChatMessage> with_roles(const std::vector<Role>& roles) {
  std::vector<LocalChatMessage> messages;
  for (Role role : roles) messages.push_back({role, "text"});
  return messages;
}

TEST(LocalCompletionRequest, ValidationRefusesTheFirstBrokenRule) {
  const std::string schema = "{\"type\":\"object\"}";
  const std::string digest = foundation::sha256_hex(schema);
  struct Case {
    std::string name;
    std::function<void(LocalCompletionRequest&)> change;
    std::string code;
    std::uint32_t capacity = 32768;
  };
  const std::vector<Case> cases = {
      {"id padded", [](auto& r) { r.request_id = "  turn-1  "; }, "ok"},
      {"id 160", [](auto& r) { r.request_id = std::string(160, 'a'); }, "ok"},
      {"id 161", [](auto& r) { r.request_id = std::string(161, 'a'); },
       "local_completion_request_id_invalid"},
      {"id tab", [](auto& r) { r.request_id = "a\tb"; }, "local_completion_request_id_invalid"},
      {"id nel", [](auto& r) { r.request_id = "a\xC2\x85" "b"; },
       "local_completion_request_id_invalid"},
      {"id blank", [](auto& r) { r.request_id = " \t"; }, "local_completion_request_id_invalid"},
      {"no messages", [](auto& r) { r.messages.clear(); },
       "local_completion_message_count_invalid"},
      {"49 messages",
       [](auto& r) {
         r.messages.clear();
         for (int i = 0; i < 49; ++i) r.messages.push_back({i % 2 ? Role::assistant : Role::user, "x"});
       },
       "local_completion_message_count_invalid"},
      {"48 messages",
       [](auto& r) {
         r.messages = {{Role::system, "s"}};
         for (int i = 0; i < 47; ++i) r.messages.push_back({i % 2 ? Role::assistant : Role::user, "x"});
       },
       "ok"},
      {"white space only", [](auto& r) { r.messages[1].content = " \n "; },
       "local_completion_message_content_invalid"},
      {"nul inside", [](auto& r) { r.messages[1].content = std::string("a\0b", 3); },
       "local_completion_message_content_invalid"},
      {"131072 bytes", [](auto& r) { r.messages[1].content = std::string(131072, 'a'); }, "ok"},
      {"131073 bytes", [](auto& r) { r.messages[1].content = std::string(131073, 'a'); },
       "local_completion_message_content_invalid"},
      {"too large in all",
       [](auto& r) {
         r.messages = {{Role::user, std::string(100000, 'a')},
                       {Role::assistant, std::string(100000, 'b')},
                       {Role::user, std::string(100000, 'c')}};
       },
       "local_completion_messages_too_large"},
      {"user assistant user", [](auto& r) { r.messages = with_roles({Role::user, Role::assistant, Role::user}); }, "ok"},
      {"system only", [](auto& r) { r.messages = with_roles({Role::system}); },
       "local_completion_role_order_invalid"},
      {"ends with assistant", [](auto& r) { r.messages = with_roles({Role::user, Role::assistant}); },
       "local_completion_role_order_invalid"},
      {"user user", [](auto& r) { r.messages = with_roles({Role::user, Role::user}); },
       "local_completion_role_order_invalid"},
      {"assistant first", [](auto& r) { r.messages = with_roles({Role::assistant, Role::user}); },
       "local_completion_role_order_invalid"},
      {"late system", [](auto& r) { r.messages = with_roles({Role::user, Role::system, Role::user}); },
       "local_completion_role_order_invalid"},
      {"output 0", [](auto& r) { r.max_output_tokens = 0; }, "local_completion_output_limit_invalid"},
      {"output 8193", [](auto& r) { r.max_output_tokens = 8193; },
       "local_completion_output_limit_invalid"},
      {"output 8192", [](auto& r) { r.max_output_tokens = 8192; }, "ok"},
      {"context 4095", [](auto& r) { r.context_limit_tokens = 4095; },
       "local_completion_context_limit_invalid"},
      {"context 32769", [](auto& r) { r.context_limit_tokens = 32769; },
       "local_completion_context_limit_invalid"},
      {"output equals effective context", [](auto& r) { r.max_output_tokens = 4096; },
       "local_completion_context_limit_invalid", 2048},
      {"blank schema with digest",
       [&](auto& r) {
         r.json_schema = "   ";
         r.authoritative_json_schema_sha256 = digest;
       },
       "local_completion_json_schema_invalid"},
      {"blank schema alone", [](auto& r) { r.json_schema = "   "; }, "ok"},
      {"array schema",
       [&](auto& r) {
         r.json_schema = "[]";
         r.authoritative_json_schema_sha256 = digest;
       },
       "local_completion_json_schema_invalid"},
      {"empty object schema",
       [&](auto& r) {
         r.json_schema = "{}";
         r.authoritative_json_schema_sha256 = digest;
       },
       "ok"},
      {"schema without digest", [&](auto& r) { r.json_schema = schema; },
       "local_completion_json_schema_invalid"},
      {"63 digit digest",
       [&](auto& r) {
         r.json_schema = schema;
         r.authoritative_json_schema_sha256 = digest.substr(1);
       },
       "local_completion_json_schema_invalid"},
      {"identifier with space",
       [&](auto& r) {
         r.json_schema = schema;
         r.authoritative_json_schema_sha256 = digest;
         r.schema_identifier = "vask.answer v1";
       },
       "local_completion_json_schema_invalid"},
      {"identifier non-ascii",
       [&](auto& r) {
         r.json_schema = schema;
         r.authoritative_json_schema_sha256 = digest;
         r.schema_identifier = "vask.ánswer";
       },
       "local_completion_json_schema_invalid"},
      {"projection without schema",
       [](auto& r) { r.grammar_projection = StructuredOutputProjectionDiagnostics{}; },
       "local_completion_json_schema_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalCompletionRequest request = base_request();
    c.change(request);
    EXPECT_EQ(code_of(std::move(request), c.capacity), c.code);
  }
}

StructuredOutputProjectionDiagnostics projection_for(const std::string& schema,
                                                     const std::string& authoritative) {
  StructuredOutputProjectionDiagnostics projection;
  projection.authoritative_schema_sha256 = authoritative;
  projection.grammar_projection_sha256 = foundation::sha256_hex(schema);
  projection.grammar_projection_bytes = static_cast<std::uint32_t>(schema.size());
  projection.stripped_constraint_digest = foundation::sha256_hex("[]");
  return projection;
}

TEST(LocalCompletionRequest, ProjectionMustDescribeTheSchema) {
  const std::string schema = "{\"type\":\"string\"}";
  const std::string authoritative = std::string(64, 'a');
  struct Case {
    std::string name;
    std::function<void(StructuredOutputProjectionDiagnostics&)> change;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"consistent", [](auto&) {}, true},
      {"bytes off by one", [](auto& p) { p.grammar_projection_bytes += 1; }, false},
      {"70 counted, 64 listed",
       [](auto& p) {
         p.stripped_constraint_count = 70;
         p.stripped_constraints.resize(64);
       },
       true},
      {"3 counted, 4 listed",
       [](auto& p) {
         p.stripped_constraint_count = 3;
         p.stripped_constraints.resize(4);
       },
       false},
      {"other authoritative digest", [](auto& p) { p.authoritative_schema_sha256 = std::string(64, 'b'); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalCompletionRequest request = base_request();
    request.json_schema = "  " + schema + "\n";
    request.authoritative_json_schema_sha256 = std::string(64, 'A');
    StructuredOutputProjectionDiagnostics projection = projection_for(schema, authoritative);
    c.change(projection);
    request.grammar_projection = projection;
    EXPECT_EQ(code_of(std::move(request)) == "ok", c.accepted);
  }
}

TEST(LocalCompletionRequest, ValidatedFormAndInputDigest) {
  LocalCompletionRequest request = base_request();
  request.request_id = "  turn-1  ";
  request.messages[1].content = "  Hello ";
  auto validated = std::move(request).validate_with_context_capacity(16384);
  ASSERT_TRUE(validated.has_value());
  EXPECT_EQ(validated->request_id, "turn-1");
  EXPECT_EQ(validated->max_output_tokens, 256U);
  EXPECT_EQ(validated->context_limit_tokens, 16384U);
  EXPECT_EQ(validated->messages[1].content, "  Hello ");
  // Independently computed with sha256sum over the compact document below.
  const std::string document =
      "{\"schemaVersion\":7,\"requestId\":\"turn-1\",\"messages\":[{\"role\":\"system\","
      "\"content\":\"You are helpful.\"},{\"role\":\"user\",\"content\":\"  Hello \"}],"
      "\"budgetPhase\":\"answer_synthesis\",\"maxOutputTokens\":256,\"contextLimitTokens\":16384,"
      "\"samplingProfile\":\"deterministic\",\"jsonSchema\":null,"
      "\"authoritativeJsonSchemaSha256\":null}";
  EXPECT_EQ(validated->input_digest(), foundation::sha256_hex(document));
  EXPECT_EQ(validated->input_digest(),
            "b2b3186d65af2d59d3b81acf5226cbdb813414df322ddb4d86b35a36897ebd6b");

  LocalCompletionRequest trimmed = base_request();
  trimmed.messages[1].content = "Hello";
  EXPECT_NE(std::move(trimmed).validate_with_context_capacity(16384)->input_digest(),
            validated->input_digest());
}

TEST(LocalCompletionRequest, SchemaIdentifierAndProjectionStayOutOfTheDigest) {
  const std::string schema = "{\"type\":\"boolean\"}";
  auto make = [&](std::optional<std::string> identifier) {
    LocalCompletionRequest request = base_request();
    request.json_schema = schema;
    request.authoritative_json_schema_sha256 = std::string(64, 'C');
    request.schema_identifier = identifier;
    return std::move(request).validate_with_context_capacity(8192);
  };
  auto plain = make(std::nullopt);
  auto named = make("vask.answer.v1");
  ASSERT_TRUE(plain && named);
  EXPECT_EQ(plain->schema_identifier, std::string(kDefaultSchemaIdentifier));
  EXPECT_EQ(named->schema_identifier, "vask.answer.v1");
  EXPECT_EQ(plain->authoritative_json_schema_sha256, std::string(64, 'c'));
  EXPECT_EQ(plain->input_digest(), named->input_digest());
}

std::string png_bytes(std::size_t size) {
  std::string bytes = "\x89PNG\r\n\x1A\n";
  bytes.resize(size, 'p');
  return bytes;
}

TEST(LocalVisionCompletionRequest, ImageChecks) {
  struct Case {
    std::string name;
    std::vector<LocalVisionInput> images;
    std::string code;
  };
  auto image = [](std::string media, std::string bytes) {
    LocalVisionInput input{" photo-1 ", std::move(media), "", std::move(bytes)};
    input.sha256 = foundation::sha256_hex(input.bytes);
    return input;
  };
  LocalVisionInput upper = image("image/png", png_bytes(100));
  for (char& c : upper.sha256) c = static_cast<char>(std::toupper(c));
  LocalVisionInput short_digest = image("image/png", png_bytes(100));
  short_digest.sha256.pop_back();
  const std::vector<Case> cases = {
      {"none", {}, "local_vision_image_count_invalid"},
      {"six", std::vector<LocalVisionInput>(6, image("image/png", png_bytes(10))),
       "local_vision_image_count_invalid"},
      {"8 MiB", {image("image/png", png_bytes(8388608))}, "ok"},
      {"8 MiB + 1", {image("image/png", png_bytes(8388609))}, "local_vision_image_too_large"},
      {"three of 7 MiB", std::vector<LocalVisionInput>(3, image("image/png", png_bytes(7 << 20))),
       "local_vision_images_too_large"},
      {"capital media type", {image("image/JPEG", "\xFF\xD8\xFFxx")}, "local_vision_image_unsupported"},
      {"webp", {image("image/webp", "RIFFxxxxWEBP")}, "local_vision_image_unsupported"},
      {"png declared gif", {image("image/gif", png_bytes(20))}, "local_vision_image_unsupported"},
      {"two byte jpeg", {image("image/jpeg", "\xFF\xD8")}, "local_vision_image_unsupported"},
      {"gif89a and bmp", {image("image/gif", "GIF89a...."), image("image/bmp", "BMxx")}, "ok"},
      {"upper-case digest", {upper}, "ok"},
      {"63-digit digest", {short_digest}, "local_vision_image_digest_mismatch"},
      {"blank id", {LocalVisionInput{" ", "image/bmp", foundation::sha256_hex("BM"), "BM"}},
       "local_vision_image_identity_invalid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalVisionCompletionRequest request{base_request(), c.images};
    auto validated = std::move(request).validate_with_context_capacity(8192);
    EXPECT_EQ(validated ? "ok" : validated.error().code(), c.code);
    if (validated) {
      EXPECT_EQ(validated->images.front().attachment_id, "photo-1");
    }
  }
}

ReceiptFacts facts() {
  ReceiptFacts facts;
  facts.model_id = "fixture";
  facts.model_sha256 = std::string(64, 'e');
  facts.prompt_text = "prompt";
  facts.output_text = "output";
  facts.input_tokens = 5000000000ULL;
  facts.output_tokens = 3;
  facts.started_at_ms = 1700000000000;
  facts.elapsed_ms = 12;
  return facts;
}

TEST(LocalCompletionReceipt, BuildWriteAndReadBack) {
  auto validated = base_request().validate_with_context_capacity(8192);
  ASSERT_TRUE(validated);
  const LocalCompletionReceipt receipt = build_receipt(*validated, {}, facts());
  EXPECT_EQ(receipt.input_tokens, 4294967295U);
  EXPECT_EQ(receipt.input_sha256, validated->input_digest());
  EXPECT_EQ(receipt.prompt_sha256, foundation::sha256_hex("prompt"));
  EXPECT_EQ(receipt.receipt_id.size(), 41U);
  EXPECT_TRUE(receipt.receipt_id.starts_with("local_completion_"));
  std::string identity = "turn-1";
  identity += '\0' + std::string(64, 'e') + '\0' + receipt.input_sha256 + '\0' +
              receipt.output_sha256 + '\0' + std::to_string(receipt.finished_at_ms);
  EXPECT_EQ(receipt.receipt_id.substr(17), foundation::sha256_hex(identity).substr(0, 24));

  const std::string text = foundation::write_compact_json(foundation::write_json_value(receipt));
  EXPECT_EQ(text.find("visualInputs"), std::string::npos);
  EXPECT_NE(text.find("\"backendFallbackReasonCode\":null,\"contextFallbackReasonCode\":null"),
            std::string::npos);
  EXPECT_EQ(text.find("promptCache"), std::string::npos);
  auto json = foundation::read_json(text);
  ASSERT_TRUE(json);
  auto read = foundation::read_json_value<LocalCompletionReceipt>(*json);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, receipt);
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(*read)), text);

  Json extra = *json;
  extra["futureKey"] = 1;
  EXPECT_EQ(foundation::read_json_value<LocalCompletionReceipt>(extra), receipt);
  Json no_stop = *json;
  no_stop.erase("stopReason");
  EXPECT_FALSE(foundation::read_json_value<LocalCompletionReceipt>(no_stop));
  Json capital = *json;
  capital["stopReason"] = "END_OF_GENERATION";
  EXPECT_FALSE(foundation::read_json_value<LocalCompletionReceipt>(capital));
  Json null_visuals = *json;
  null_visuals["visualInputs"] = nullptr;
  EXPECT_FALSE(foundation::read_json_value<LocalCompletionReceipt>(null_visuals));
}

TEST(LocalCompletionReceipt, ImagesUseTheVisionInputDigest) {
  LocalVisionInput input{"img", "image/bmp", foundation::sha256_hex("BMxy"), "BMxy"};
  auto validated = LocalVisionCompletionRequest{base_request(), {input}}
                       .validate_with_context_capacity(8192);
  ASSERT_TRUE(validated);
  const auto receipt = build_receipt(validated->completion, validated->images, facts());
  ASSERT_EQ(receipt.visual_inputs.size(), 1U);
  EXPECT_EQ(receipt.visual_inputs[0].byte_length, 4U);
  const std::string document = "{\"schemaVersion\":8,\"completionSha256\":\"" +
                               validated->completion.input_digest() +
                               "\",\"visualInputs\":[{\"attachmentId\":\"img\",\"mediaType\":"
                               "\"image/bmp\",\"byteLength\":4,\"sha256\":\"" +
                               foundation::sha256_hex("BMxy") + "\"}]}";
  EXPECT_EQ(receipt.input_sha256, foundation::sha256_hex(document));
}

TEST(StructuredOutputDiagnostics, ReaderRules) {
  StructuredOutputDiagnostics diagnostics;
  diagnostics.authoritative_schema_sha256 = std::string(64, 'a');
  diagnostics.grammar_projection_sha256 = std::string(64, 'b');
  diagnostics.schema_identifier = std::string(kDefaultSchemaIdentifier);
  diagnostics.stripped_constraint_digest = foundation::sha256_hex("[]");
  diagnostics.backend_identity = "engine";
  diagnostics.initialization_stage = std::string(kConstraintInitialized);
  diagnostics.constraint_payload_kind = StructuredOutputConstraintPayloadKind::json_schema;
  const Json written = foundation::write_json_value(diagnostics);
  EXPECT_FALSE(written.contains("strippedConstraints"));
  EXPECT_FALSE(written.contains("observer"));
  EXPECT_EQ(foundation::read_json_value<StructuredOutputDiagnostics>(written), diagnostics);
  Json extra = written;
  extra["surprise"] = true;
  EXPECT_FALSE(foundation::read_json_value<StructuredOutputDiagnostics>(extra));
  Json no_backend = written;
  no_backend.erase("backendIdentity");
  EXPECT_FALSE(foundation::read_json_value<StructuredOutputDiagnostics>(no_backend));
  Json regex = written;
  regex["constraintPayloadKind"] = "regex";
  EXPECT_FALSE(foundation::read_json_value<StructuredOutputDiagnostics>(regex));
  Json gbnf = written;
  gbnf["constraintPayloadKind"] = "gbnf";
  EXPECT_TRUE(foundation::read_json_value<StructuredOutputDiagnostics>(gbnf));
}

}  // namespace
}  // namespace vask::inference::contracts
