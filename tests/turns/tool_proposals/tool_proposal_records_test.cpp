#include "turns/tool_proposals/tool_proposal_records.hpp"

#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "foundation/digest.hpp"
#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "foundation/record.hpp"
#include "turns/tool_proposals/proposal_digests.hpp"
#include "turns/tool_proposals/schema_projection_reconstruction_receipt.hpp"
#include "turns/tool_proposals/transport_envelope_normalization_receipt.hpp"

namespace vask::turns::tool_proposals {
namespace {

using foundation::Json;

template <class T>
foundation::Result<T> decode(std::string_view text) {
  auto json = foundation::read_json(text);
  if (!json) return std::unexpected(json.error());
  return foundation::read_json_value<T>(*json);
}

TEST(ToolProposalRecordsTest, ProposalDecodesFromObjectOrPairOnly) {
  struct Case {
    const char* text;
    bool decodes;
  };
  const Case cases[] = {
      {R"({"capabilityId":"files.read","arguments":{}})", true},
      {R"({"arguments":null,"capabilityId":"files.read"})", true},
      {R"(["files.list",{"location":"home"}])", true},
      {R"({"capabilityId":"files.read","arguments":{},"note":1})", false},
      {R"({"capabilityId":"files.read"})", false},
      {R"({"capabilityId":7,"arguments":{}})", false},
      {R"(["files.list",{},null])", false},
      {R"(["files.list"])", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode<CapabilityToolProposal>(c.text).has_value(), c.decodes) << c.text;
  }
}

TEST(ToolProposalRecordsTest, ModelEnvelopeReadsOptionalMembersAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool decodes;
  };
  const Case cases[] = {
      {R"({"schemaVersion":null,"proposals":[]})", true},
      {R"({"schemaVersion":65535,"turnId":"t","proposals":[]})", true},
      {R"([1,null,[{"capabilityId":"files.list","arguments":{}}]])", true},
      {R"({"schemaVersion":70000,"proposals":[]})", false},
      {R"({"schemaVersion":-1,"proposals":[]})", false},
      {R"({"schemaVersion":1.0,"proposals":[]})", false},
      {R"({"schemaVersion":"1","proposals":[]})", false},
      {R"({"turnId":5,"proposals":[]})", false},
      {R"({"proposals":[],"reasoning":"x"})", false},
      {R"({"schemaVersion":1})", false},
      {R"({"proposals":{}})", false},
      {R"(["1",null,[]])", false},
      {R"([1,[]])", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode<ModelCapabilityToolProposalEnvelope>(c.text).has_value(), c.decodes)
        << c.text;
  }
  auto unset = decode<ModelCapabilityToolProposalEnvelope>(R"({"schemaVersion":null,"proposals":[]})");
  ASSERT_TRUE(unset);
  EXPECT_FALSE(unset->schema_version);
  EXPECT_FALSE(unset->turn_id);
}

TEST(ToolProposalRecordsTest, EnvelopeDigestFollowsMemberOrderAndIsPinned) {
  // Expected digests computed with sha256sum over the compact texts.
  auto envelope_with = [](std::string_view arguments) {
    CapabilityToolProposalEnvelope envelope;
    envelope.turn_id = "t";
    envelope.proposals.push_back({"a", *foundation::read_json(arguments)});
    return envelope;
  };
  const CapabilityToolProposalEnvelope yx = envelope_with(R"({"y":1,"x":2})");
  EXPECT_EQ(foundation::write_compact_json(foundation::write_json_value(yx)),
            R"({"schemaVersion":1,"turnId":"t","proposals":[{"capabilityId":"a","arguments":{"y":1,"x":2}}]})");
  EXPECT_EQ(digest_serializable_value(yx),
            "da2afd5f317e4576764232414a45a5203de0bec8fbdcaf96e47dc1a6b9d805a9");
  EXPECT_EQ(digest_serializable_value(envelope_with(R"({"x":2,"y":1})")),
            "e4a806761374b7bfc22b58c584efd2c95bb4624b59d55faa5e15bf2103d4a721");
}

TEST(ToolProposalRecordsTest, ValueWithoutJsonFormHasNoDigest) {
  Json arguments = Json::object();
  arguments["ratio"] = std::numeric_limits<double>::infinity();
  EXPECT_EQ(digest_serializable_json(Json::array({arguments})),
            std::unexpected(ToolProposalError::invalid_arguments()));
  EXPECT_TRUE(digest_serializable_json(Json::array({1.5, nullptr})));
}

TEST(ToolProposalRecordsTest, StructuredOutputReferenceNeverKeepsTheSource) {
  const std::string upper(64, 'A');
  struct Case {
    std::string source;
    std::string reference;  // computed with sha256sum
  };
  const Case cases[] = {
      {upper, std::string(64, 'a')},
      {"0123456789ABCDEFabcdef0123456789abcdef0123456789abcdef0123456789",
       "0123456789abcdefabcdef0123456789abcdef0123456789abcdef0123456789"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeg",
       "77d3c36ffa994772781ea23d36a1845cf46bccaaa48a8c932d50c2bd1ac85bf1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(privacy_safe_structured_output_diagnostic_ref(c.source), c.reference) << c.source;
  }
  EXPECT_EQ(privacy_safe_structured_output_diagnostic_ref(std::nullopt), std::nullopt);
  for (std::size_t length : {63U, 65U}) {
    const std::string hex(length, 'b');
    EXPECT_EQ(privacy_safe_structured_output_diagnostic_ref(hex), foundation::sha256_hex(hex));
  }
}

TEST(ToolProposalRecordsTest, ReconstructionReceiptOmitsAbsentMembersAndRoundTrips) {
  SchemaProjectionReconstructionReceiptV2 receipt;
  receipt.capability_id = "deliverables.export_executive_docx";
  receipt.reconstruction_schema_sha256 = std::string(64, 'a');
  receipt.authoritative_schema_sha256 = std::string(64, 'a');
  receipt.input_sha256 = std::string(64, 'b');
  receipt.output_sha256 = std::string(64, 'b');
  receipt.validation_stages_completed = {SchemaProjectionValidationStageV2::transport_json};
  const Json written = foundation::write_json_value(receipt);
  for (const char* key : {"structuredOutputDiagnosticRef", "omittedSchemaPaths",
                          "firstFailingPath", "failureCode", "cloneChange"}) {
    EXPECT_FALSE(written.contains(key)) << key;
  }
  EXPECT_EQ(written.at("validationStagesCompleted"), Json::array({"transport_json"}));
  EXPECT_EQ(foundation::read_json_value<SchemaProjectionReconstructionReceiptV2>(written), receipt);

  Json unknown_stage = written;
  unknown_stage["validationStagesCompleted"] = Json::array({"typed_parsing"});
  EXPECT_FALSE(foundation::read_json_value<SchemaProjectionReconstructionReceiptV2>(unknown_stage));
}

TEST(ToolProposalRecordsTest, TransportReceiptWritesAllFiveMembersInOrder) {
  TransportEnvelopeNormalizationReceiptV1 receipt{1, std::string(64, 'c'), std::string(64, 'd'),
                                                  {"$.schemaVersion", "$.turnId"}, 2};
  const std::string text = foundation::write_compact_json(foundation::write_json_value(receipt));
  EXPECT_EQ(text, "{\"schemaVersion\":1,\"inputSha256\":\"" + std::string(64, 'c') +
                      "\",\"outputSha256\":\"" + std::string(64, 'd') +
                      "\",\"normalizedPaths\":[\"$.schemaVersion\",\"$.turnId\"],"
                      "\"normalizedPathCount\":2}");
}

}  // namespace
}  // namespace vask::turns::tool_proposals
