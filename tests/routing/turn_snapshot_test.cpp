#include "routing/turn_snapshot.hpp"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/json_reader.hpp"
#include "foundation/json_writer.hpp"
#include "routing/contracts.hpp"
#include "routing/routing_fixtures.hpp"

namespace vask::routing {
namespace {

using testing::valid_snapshot;

// Written by hand; its SHA-256 was computed with sha256sum.
constexpr const char* kSnapshotText =
    R"({"schemaVersion":1,"turnId":"turn-1","sessionId":"session-1","userPrompt":"Hello there",)"
    R"("recentContext":["{\"k\":1}"],"recentConversation":[{"role":"assistant","content":"Hi\n"}],)"
    R"("attachments":[],"capabilityManifestVersion":"v1","configuredLocalModelIds":["local-a"],)"
    R"("configuredCloudModelIds":[],"localOnly":false,"cloudPermitted":true,)"
    R"("networkAvailable":true,"providerAvailability":{"a":false,"b":true},)"
    R"("applePermissionAvailability":{},"workflowContinuation":null,"sourceLabels":[{)"
    R"("segmentId":"user-prompt","sourceType":"local_user_turn","principal":"local_user",)"
    R"("contentDigest":"4e47826698bb4630fb4451010062fadbf85d61427cbdfaed7ad0f23f239bed89"}]})";
constexpr const char* kSnapshotDigest =
    "4374e35198154c35112f5c1d696a6a82019c8c0e2283b9e819c33df253dc28f8";

constexpr const char* kDigestA = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(TurnSnapshotTest, WritesTheFixedFormAndDigestsIt) {
  EXPECT_EQ(turn_snapshot_text(valid_snapshot()), kSnapshotText);
  EXPECT_EQ(turn_snapshot_digest(valid_snapshot()).value(), kSnapshotDigest);
}

TEST(TurnSnapshotTest, ReadsItsOwnFormBackAndIgnoresUnknownKeys) {
  foundation::Json json = foundation::read_json(kSnapshotText).value();
  EXPECT_EQ(read_turn_snapshot(json).value(), valid_snapshot());
  json["extra"] = 1;
  json.erase("workflowContinuation");
  EXPECT_EQ(read_turn_snapshot(json).value(), valid_snapshot());
}

TEST(TurnSnapshotTest, RefusesMalformedJson) {
  const std::vector<std::function<void(foundation::Json&)>> breakers = {
      [](foundation::Json& j) { j["recentConversation"][0]["role"] = "system"; },
      [](foundation::Json& j) { j.erase("providerAvailability"); },
      [](foundation::Json& j) { j["providerAvailability"]["a"] = 1; },
      [](foundation::Json& j) { j.erase("sourceLabels"); },
      [](foundation::Json& j) { j["schemaVersion"] = 70000; },
  };
  for (const auto& breaker : breakers) {
    foundation::Json json = foundation::read_json(kSnapshotText).value();
    breaker(json);
    EXPECT_FALSE(read_turn_snapshot(json)) << foundation::write_compact_json(json);
  }
}

struct SnapshotCase {
  const char* name;
  std::function<void(TurnSnapshot&)> change;
  const char* message;  // empty: the snapshot stays valid
};

TEST(TurnSnapshotTest, ValidationAppliesEachRuleWithItsMessage) {
  const auto attachment = [](const std::string& id, const std::string& digest) {
    return AttachmentMetadata{id, "text/plain", 3, digest, false};
  };
  const std::vector<SnapshotCase> cases = {
      {"schema 2", [](TurnSnapshot& s) { s.schema_version = 2; },
       "turn snapshot schema version is unsupported"},
      {"turn id 160 bytes", [](TurnSnapshot& s) { s.turn_id = std::string(160, 't'); }, ""},
      {"turn id 161 bytes", [](TurnSnapshot& s) { s.turn_id = std::string(161, 't'); },
       "turn snapshot has invalid turn id"},
      {"turn id 80 two-byte characters",
       [](TurnSnapshot& s) {
         s.turn_id.clear();
         for (int i = 0; i < 80; ++i) s.turn_id += "\xC3\xA9";
       },
       ""},
      {"turn id 81 two-byte characters",
       [](TurnSnapshot& s) {
         s.turn_id.clear();
         for (int i = 0; i < 81; ++i) s.turn_id += "\xC3\xA9";
       },
       "turn snapshot has invalid turn id"},
      {"session id with spaces around", [](TurnSnapshot& s) { s.session_id = " s1 "; }, ""},
      {"session id of spaces", [](TurnSnapshot& s) { s.session_id = "   "; },
       "turn snapshot has invalid session id"},
      {"session id with tab", [](TurnSnapshot& s) { s.session_id = "s\t1"; },
       "turn snapshot has invalid session id"},
      {"session id with DEL", [](TurnSnapshot& s) { s.session_id = "s\x7F"; },
       "turn snapshot has invalid session id"},
      {"session id with U+0085", [](TurnSnapshot& s) { s.session_id = "s\xC2\x85"; },
       "turn snapshot has invalid session id"},
      {"session id with no-break space", [](TurnSnapshot& s) { s.session_id = "s\xC2\xA0t"; },
       ""},
      {"manifest version empty", [](TurnSnapshot& s) { s.capability_manifest_version = ""; },
       "turn snapshot has invalid capability manifest version"},
      {"prompt 16385 bytes",
       [](TurnSnapshot& s) {
         s.user_prompt = std::string(16385, 'p');
         s.source_labels[0].content_digest = foundation::sha256_hex(s.user_prompt);
       },
       "turn snapshot user prompt is empty or exceeds the routing limit"},
      {"prompt 16384 bytes with NUL",
       [](TurnSnapshot& s) {
         s.user_prompt = std::string(16384, 'p');
         s.user_prompt[7] = '\0';
         s.source_labels[0].content_digest = foundation::sha256_hex(s.user_prompt);
       },
       ""},
      {"prompt of white space", [](TurnSnapshot& s) { s.user_prompt = " \n "; },
       "turn snapshot user prompt is empty or exceeds the routing limit"},
      {"eight context entries of 1024 bytes, one empty",
       [](TurnSnapshot& s) {
         s.recent_context.assign(7, std::string(1024, 'c'));
         s.recent_context.push_back("");
       },
       ""},
      {"nine empty context entries", [](TurnSnapshot& s) { s.recent_context.assign(9, ""); },
       "routing context exceeds its segment or byte limit"},
      {"context 8193 bytes",
       [](TurnSnapshot& s) { s.recent_context = {std::string(8192, 'c'), "c"}; },
       "routing context exceeds its segment or byte limit"},
      {"seventeen messages",
       [](TurnSnapshot& s) { s.recent_conversation.assign(17, {RoutingConversationRole::user, "m"}); },
       "recent conversation exceeds the routing bounds"},
      {"blank message",
       [](TurnSnapshot& s) { s.recent_conversation = {{RoutingConversationRole::user, " \t"}}; },
       "recent conversation exceeds the routing bounds"},
      {"two messages of 4096 bytes",
       [](TurnSnapshot& s) {
         s.recent_conversation.assign(2, {RoutingConversationRole::user, std::string(4096, 'm')});
       },
       ""},
      {"8193 conversation bytes",
       [](TurnSnapshot& s) {
         s.recent_conversation = {{RoutingConversationRole::user, std::string(4096, 'm')},
                                  {RoutingConversationRole::user, std::string(4097, 'm')}};
       },
       "recent conversation exceeds the routing bounds"},
      {"seventeen attachments with bad ids",
       [&](TurnSnapshot& s) { s.attachments.assign(17, attachment("", "x")); },
       "turn snapshot contains too many attachments"},
      {"upper-case attachment digest",
       [&](TurnSnapshot& s) { s.attachments = {attachment("a1", "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef")}; },
       "turn snapshot contains a non-SHA-256 digest"},
      {"63-character attachment digest",
       [&](TurnSnapshot& s) { s.attachments = {attachment("a1", std::string(kDigestA).substr(1))}; },
       "turn snapshot contains a non-SHA-256 digest"},
      {"duplicate attachment before its bad digest",
       [&](TurnSnapshot& s) { s.attachments = {attachment("a1", kDigestA), attachment("a1", "x")}; },
       "turn snapshot contains duplicate attachment identifiers"},
      {"no labels", [](TurnSnapshot& s) { s.source_labels.clear(); },
       "turn snapshot is missing the user-prompt label"},
      {"prompt label in other case", [](TurnSnapshot& s) { s.source_labels[0].segment_id = "User-prompt"; },
       "turn snapshot is missing the user-prompt label"},
      {"duplicate labels",
       [](TurnSnapshot& s) { s.source_labels.push_back(s.source_labels[0]); },
       "turn snapshot contains duplicate source labels"},
      {"label with tab in principal", [](TurnSnapshot& s) { s.source_labels[0].principal = "a\tb"; },
       "turn snapshot has invalid source principal"},
      {"prompt label without digest", [](TurnSnapshot& s) { s.source_labels[0].content_digest.reset(); },
       "the user-prompt label does not bind the prompt bytes"},
      {"prompt label binds the trimmed prompt",
       [](TurnSnapshot& s) {
         s.user_prompt = "Hello there\n";
         s.source_labels[0].content_digest = foundation::sha256_hex("Hello there");
       },
       "the user-prompt label does not bind the prompt bytes"},
      {"local only without cloud", [](TurnSnapshot& s) { s.local_only = true; s.cloud_permitted = false; }, ""},
      {"local only with cloud", [](TurnSnapshot& s) { s.local_only = true; },
       "local-only and cloud-permitted cannot both be true"},
  };
  for (const SnapshotCase& test : cases) {
    TurnSnapshot snapshot = valid_snapshot();
    test.change(snapshot);
    const foundation::Status result = validate_turn_snapshot(snapshot);
    if (std::string(test.message).empty()) {
      EXPECT_TRUE(result) << test.name << ": " << result.error().message;
    } else {
      ASSERT_FALSE(result) << test.name;
      EXPECT_EQ(result.error().message, test.message) << test.name;
      EXPECT_EQ(result.error().code, kTurnSnapshotInvalid);
    }
  }
}

TEST(TurnSnapshotTest, InvalidSnapshotHasNoDigest) {
  TurnSnapshot snapshot = valid_snapshot();
  snapshot.turn_id = "";
  EXPECT_FALSE(turn_snapshot_digest(snapshot));
}

}  // namespace
}  // namespace vask::routing
