#include "execution/effects/effect_descriptor.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/json_reader.hpp"

namespace vask::execution::effects {
namespace {

using enum EffectDescriptorErrorKind;

constexpr std::string_view kArgumentDigest =
    "4c7bac9522eb3bee7fb1d4a81965274193587103abfa2dffdc5cae6f981caa7b";
constexpr std::string_view kExpectationDigest =
    "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Digested with sha256sum over the text below.
constexpr std::string_view kSampleDigest =
    "6b6f94ac028860cc119ce908c39bf6e9c475b304067826cad5fe67ae836b7668";
constexpr std::string_view kSampleBindingDigest =
    "58676833782f3ca0a09fd62673cbe0c4aeb9ec95ae144d2e1f599e158b6bad06";
constexpr std::string_view kSampleText =
    R"({"schemaVersion":1,"operation":"navigate_app","capabilityId":"app.navigate",)"
    R"("canonicalResources":[{"resourceType":"file","canonicalIdentifier":"/tmp/a\u001fb",)"
    R"("contentDigest":null},{"resourceType":"note","canonicalIdentifier":"n1",)"
    R"("contentDigest":"d1"}],"destinations":[{"destinationType":"view",)"
    R"("canonicalIdentifier":"settings"}],"recipients":["r/é"],"dataClasses":["local_ui_state"],)"
    R"("objectCount":1,"blastRadius":2,"reversibility":"no_mutation",)"
    R"("externality":"private_egress","privilegeLevel":"elevated","executableCode":true,)"
    R"("originTurnId":"turn-1","proposedActionId":"action-0",)"
    R"("resolvedArgumentDigest":"4c7bac9522eb3bee7fb1d4a81965274193587103abfa2dffdc5cae6f981caa7b",)"
    R"("idempotencyKey":"turn-1/action-0"})";

EffectDescriptorV0 sample() {
  EffectDescriptorV0 descriptor;
  descriptor.operation = "navigate_app";
  descriptor.capability_id = "app.navigate";
  descriptor.canonical_resources = {{"file",
                                     "/tmp/a\x1f"
                                     "b",
                                     std::nullopt},
                                    {"note", "n1", "d1"}};
  descriptor.destinations = {{"view", "settings"}};
  descriptor.recipients = {"r/é"};
  descriptor.data_classes = {"local_ui_state"};
  descriptor.object_count = 1;
  descriptor.blast_radius = 2;
  descriptor.reversibility = Reversibility::no_mutation;
  descriptor.externality = Externality::private_egress;
  descriptor.privilege_level = PrivilegeLevel::elevated;
  descriptor.executable_code = true;
  descriptor.origin_turn_id = "turn-1";
  descriptor.proposed_action_id = "action-0";
  descriptor.resolved_argument_digest = std::string(kArgumentDigest);
  descriptor.idempotency_key = "turn-1/action-0";
  return descriptor;
}

template <class Change>
EffectDescriptorV0 changed(Change change) {
  EffectDescriptorV0 descriptor = sample();
  change(descriptor);
  return descriptor;
}

std::optional<EffectDescriptorError> failure_of(const EffectDescriptorV0& descriptor) {
  auto valid = descriptor.validate();
  if (valid) return std::nullopt;
  return valid.error();
}

TEST(EffectDescriptorTest, DigestIsTakenOverTheCompactTextInDeclaredOrder) {
  EXPECT_EQ(compact_effect_json(sample()), kSampleText);
  EXPECT_EQ(sample().digest(), kSampleDigest);
  EXPECT_EQ(sample().semantic_binding_digest(kExpectationDigest), kSampleBindingDigest);
}

TEST(EffectDescriptorTest, ValidationRulesInOrder) {
  const EffectDescriptorError unsupported{UnsupportedSchema, ""};
  const EffectDescriptorError bad_digest{InvalidResolvedArgumentDigest, ""};
  const auto invalid = [](std::string label) {
    return std::optional(EffectDescriptorError{InvalidField, std::move(label)});
  };
  std::string upper(kArgumentDigest);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    EffectDescriptorV0 descriptor;
    std::optional<EffectDescriptorError> expected;
  };
  const Case cases[] = {
      {"valid", sample(), std::nullopt},
      {"version first", changed([](auto& d) {
         d.schema_version = 2;
         d.operation = "";
       }),
       unsupported},
      {"blank operation", changed([](auto& d) { d.operation = "   "; }), invalid("operation")},
      {"spaces around", changed([](auto& d) { d.operation = " navigate "; }), std::nullopt},
      {"tab", changed([](auto& d) { d.operation = "nav\tigate"; }), invalid("operation")},
      {"line feed at end", changed([](auto& d) { d.operation = "navigate\n"; }),
       invalid("operation")},
      {"U+0085", changed([](auto& d) { d.operation = "nav\u0085"; }), invalid("operation")},
      {"U+00A0 around", changed([](auto& d) { d.operation = "\u00a0nav\u00a0"; }), std::nullopt},
      {"operation before capability id", changed([](auto& d) {
         d.operation = "";
         d.capability_id = "";
       }),
       invalid("operation")},
      {"capability id", changed([](auto& d) { d.capability_id = "\u3000"; }),
       invalid("capability id")},
      {"origin turn id", changed([](auto& d) { d.origin_turn_id = ""; }),
       invalid("origin turn id")},
      {"proposed action id", changed([](auto& d) { d.proposed_action_id = "a\x7f"; }),
       invalid("proposed action id")},
      {"idempotency key", changed([](auto& d) { d.idempotency_key = "\r"; }),
       invalid("idempotency key")},
      {"upper-case digest", changed([&](auto& d) { d.resolved_argument_digest = upper; }),
       bad_digest},
      {"63 characters", changed([](auto& d) { d.resolved_argument_digest.pop_back(); }),
       bad_digest},
      {"65 characters", changed([](auto& d) { d.resolved_argument_digest += "0"; }), bad_digest},
      {"count equals radius", changed([](auto& d) { d.object_count = 2; }), std::nullopt},
      {"both zero", changed([](auto& d) {
         d.object_count = 0;
         d.blast_radius = 0;
       }),
       std::nullopt},
      {"count above radius", changed([](auto& d) {
         d.object_count = 2;
         d.blast_radius = 1;
       }),
       EffectDescriptorError{ObjectCountExceedsBlastRadius, ""}},
      {"empty lists", changed([](auto& d) {
         d.canonical_resources.clear();
         d.destinations.clear();
         d.recipients.clear();
         d.data_classes.clear();
       }),
       std::nullopt},
      {"control characters inside lists", changed([](auto& d) {
         d.recipients = {"\n"};
         d.data_classes = {"\x01"};
       }),
       std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failure_of(c.descriptor), c.expected) << c.name;
    if (c.expected) {
      EXPECT_EQ(c.descriptor.digest().error(), *c.expected) << c.name;
    }
  }
}

TEST(EffectDescriptorTest, SemanticBindingChecksTheExpectationDigestFirst) {
  const auto invalid = changed([](auto& d) { d.object_count = 5; });
  const EffectDescriptorError bad_expectation{InvalidSemanticExpectationDigest, ""};
  EXPECT_EQ(invalid.semantic_binding_digest(std::string(64, 'A')).error(), bad_expectation);
  EXPECT_EQ(sample().semantic_binding_digest(kExpectationDigest.substr(1)).error(),
            bad_expectation);
  EXPECT_EQ(invalid.semantic_binding_digest(kExpectationDigest).error().kind,
            ObjectCountExceedsBlastRadius);
  EXPECT_NE(sample().semantic_binding_digest(std::string(64, 'a')), kSampleBindingDigest);
  EXPECT_NE(changed([](auto& d) {
              d.executable_code = false;
            }).semantic_binding_digest(kExpectationDigest),
            kSampleBindingDigest);
}

TEST(EffectDescriptorTest, ListOrderChangesTheDigest) {
  const auto swapped =
      changed([](auto& d) { std::swap(d.canonical_resources[0], d.canonical_resources[1]); });
  ASSERT_TRUE(swapped.digest());
  EXPECT_NE(swapped.digest(), kSampleDigest);
}

TEST(EffectDescriptorTest, ReadsMembersInAnyOrderSkippingUnknownOnes) {
  const auto read = read_effect_descriptor(kSampleText);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, sample());

  auto json = foundation::read_json(kSampleText);
  ASSERT_TRUE(json);
  foundation::Json reordered = foundation::Json::object();
  reordered["extra"] = foundation::Json{{"nested", {1, 2}}};
  for (auto it = json->rbegin(); it != json->rend(); ++it) reordered[it.key()] = it.value();
  reordered["canonicalResources"][0].erase("contentDigest");
  reordered["canonicalResources"][0]["unknown"] = true;
  reordered["reversibility"] = foundation::Json{{"no_mutation", nullptr}};
  const auto from_value = read_effect_descriptor_value(reordered);
  ASSERT_TRUE(from_value) << from_value.error().message;
  EXPECT_EQ(from_value->digest(), kSampleDigest);
}

TEST(EffectDescriptorTest, ReadsThePositionalArrayForm) {
  const std::string resource = R"(["file","/a",null])";
  const std::string text = R"([1,"op","cap",[)" + resource +
                           R"(],[["view","v"]],[],[],1,1,"reversible","public_read",)"
                           R"("system_critical",false,"t","a",")" +
                           std::string(kArgumentDigest) + R"(","k"])";
  const auto read = read_effect_descriptor(text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->canonical_resources,
            (std::vector<CanonicalResource>{{"file", "/a", std::nullopt}}));
  EXPECT_EQ(read->destinations, (std::vector<EffectDestination>{{"view", "v"}}));
  EXPECT_EQ(read->privilege_level, PrivilegeLevel::system_critical);
  EXPECT_EQ(read_effect_descriptor(R"([1,"op"])").error().message,
            "invalid length 2, expected struct EffectDescriptorV0 with 17 elements");
  EXPECT_EQ(read_effect_descriptor(R"({"resourceType":"x"})").error().message,
            "missing field `schemaVersion`");
}

TEST(EffectDescriptorTest, ReaderRefusals) {
  const auto replaced = [](std::string_view member, std::string_view value) {
    std::string text(kSampleText);
    const std::string key = "\"" + std::string(member) + "\":";
    const std::size_t start = text.find(key) + key.size();
    const std::size_t end = text.find_first_of(",}", start);
    return text.replace(start, end - start, value);
  };
  const std::pair<std::string, std::string> cases[] = {
      {replaced("reversibility", R"("No_Mutation")"),
       "unknown variant `No_Mutation`, expected one of `no_mutation`, `reversible`, "
       "`irreversible`"},
      {replaced("blastRadius", "-1"), ""},
      {replaced("schemaVersion", "65536"), ""},
      {replaced("executableCode", "0"), ""},
      {replaced("operation", "null"), ""},
      {std::string(kSampleText).insert(1, R"("operation":"x",)"), ""},
      {std::string(kSampleText) + "x", ""},
  };
  for (const auto& [text, message] : cases) {
    const auto read = read_effect_descriptor(text);
    ASSERT_FALSE(read) << text;
    if (!message.empty()) {
      EXPECT_EQ(read.error().message, message);
    }
  }
}

TEST(EffectDescriptorTest, Sha256BytesIsLowerHex) {
  EXPECT_EQ(sha256_bytes("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(EffectDescriptorTest, ErrorMessages) {
  const std::pair<EffectDescriptorError, std::string_view> cases[] = {
      {{UnsupportedSchema, ""}, "effect schema version is unsupported"},
      {{InvalidField, "origin turn id"}, "effect has invalid origin turn id"},
      {{InvalidResolvedArgumentDigest, ""},
       "effect resolved argument digest is not lowercase SHA-256"},
      {{InvalidSemanticExpectationDigest, ""},
       "effect semantic expectation digest is not lowercase SHA-256"},
      {{ObjectCountExceedsBlastRadius, ""},
       "effect object count exceeds its declared blast radius"},
      {{Serialization, "out of memory"}, "effect serialization failed: out of memory"},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(error.message(), message);
}

}  // namespace
}  // namespace vask::execution::effects
